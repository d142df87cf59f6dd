// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds files to a fuzz harness without libFuzzer, so that any compiler can run
// the seed corpus and the inputs the fuzzers once found as part of the tests.
// Arguments are files or folders (every regular file inside, in name order).
// A broken property aborts inside the harness; the exit status is 0 otherwise.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<std::filesystem::path> inputsOf(const std::filesystem::path& argument) {
  std::vector<std::filesystem::path> inputs;
  if (std::filesystem::is_directory(argument)) {
    for (const auto& entry : std::filesystem::directory_iterator(argument)) {
      if (entry.is_regular_file()) inputs.push_back(entry.path());
    }
    std::sort(inputs.begin(), inputs.end());
  } else {
    inputs.push_back(argument);
  }
  return inputs;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: " << argv[0] << " corpus-folder-or-file...\n";
    return 2;
  }
  std::size_t replayed = 0;
  for (int i = 1; i < argc; ++i) {
    for (const std::filesystem::path& input : inputsOf(argv[i])) {
      std::ifstream stream(input, std::ios::binary);
      if (!stream) {
        std::cerr << "cannot read " << input << "\n";
        return 2;
      }
      const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(stream), {}};
      // Named first, so that an input that aborts is known by its file.
      std::cout << input.string() << std::endl;
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
      ++replayed;
    }
  }
  // A corpus that silently went missing would make the test pass without testing.
  if (replayed == 0) {
    std::cerr << "no inputs found\n";
    return 1;
  }
  std::cout << "replayed " << replayed << " inputs\n";
  return 0;
}
