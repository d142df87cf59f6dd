// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio_loading.h"

#include <dlfcn.h>

#include <initializer_list>
#include <string>

namespace platform {
namespace {

// The sonames of Debian's runtime packages libsndfile1, libsoxr0 and
// libebur128-1, and those packages to name when one is missing.
struct SharedObject {
  const char* soname;
  const char* package;
};
constexpr SharedObject Sndfile{"libsndfile.so.1", "libsndfile1"};
constexpr SharedObject Soxr{"libsoxr.so.0", "libsoxr0"};
constexpr SharedObject Ebur128{"libebur128.so.1", "libebur128-1"};

// One shared object and the entries asked of it. Only the first thing missing
// is kept: one reason per library is enough to act on.
class Opening {
 public:
  explicit Opening(const SharedObject& object) : object_(object) {
    // RTLD_NOW: a library that does not match the libraries it needs in turn
    // fails here, before the dialogue, rather than in the middle of a decode.
    // Never closed: like linked libraries they stay until the process ends, and
    // what they allocated for themselves stays reachable through their data.
    handle_ = ::dlopen(object.soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) noteFailure();
  }

  template <typename Entry>
  void find(Entry& entry, const char* name) {
    if (!handle_ || !failure_.empty()) return;
    ::dlerror();
    void* found = ::dlsym(handle_, name);
    if (found) {
      entry = reinterpret_cast<Entry>(found);
    } else {
      noteFailure();
    }
  }

  const SharedObject& object() const { return object_; }
  const std::string& failure() const { return failure_; }

 private:
  void noteFailure() {
    const char* reason = ::dlerror();
    failure_ = reason ? reason : "not found";
  }

  SharedObject object_;
  void* handle_ = nullptr;
  std::string failure_;
};

}  // namespace

LoadedAudio loadAudioLibrary() {
  LoadedAudio loaded;
  prepare::AudioLibrary& library = loaded.library;

  Opening sndfile(Sndfile);
#define PACKWERK_FIND_IN_SNDFILE(name) sndfile.find(library.name, #name);
  PACKWERK_SNDFILE_ENTRY_POINTS(PACKWERK_FIND_IN_SNDFILE)
#undef PACKWERK_FIND_IN_SNDFILE

  Opening soxr(Soxr);
#define PACKWERK_FIND_IN_SOXR(name) soxr.find(library.name, #name);
  PACKWERK_SOXR_ENTRY_POINTS(PACKWERK_FIND_IN_SOXR)
#undef PACKWERK_FIND_IN_SOXR

  // Both at once, so that one installation brings everything.
  std::string missing;
  std::string packages;
  for (const Opening* opening : {&sndfile, &soxr}) {
    if (opening->failure().empty()) continue;
    if (!missing.empty()) missing += " and ";
    missing += std::string(opening->object().soname) + " (" + opening->failure() + ")";
    packages += std::string(" ") + opening->object().package;
  }
  if (!missing.empty()) {
    loaded.library = {};
    loaded.failure = "--prepare needs " + missing + "; on Debian: apt-get install" + packages;
  }
  return loaded;
}

LoadedLoudness loadLoudnessLibrary() {
  LoadedLoudness loaded;
  Opening ebur128(Ebur128);
#define PACKWERK_FIND_IN_EBUR128(name) ebur128.find(loaded.library.name, #name);
  PACKWERK_EBUR128_ENTRY_POINTS(PACKWERK_FIND_IN_EBUR128)
#undef PACKWERK_FIND_IN_EBUR128
  if (!ebur128.failure().empty()) {
    loaded.library = {};
    loaded.failure = std::string(Ebur128.soname) + " (" + ebur128.failure() +
                     "); on Debian: apt-get install " + Ebur128.package;
  }
  return loaded;
}

}  // namespace platform
