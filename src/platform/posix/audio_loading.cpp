// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio_loading.h"

#include <dlfcn.h>

#include <initializer_list>
#include <string>

namespace platform {
namespace {

// The sonames of Debian 12's runtime packages of FFmpeg 5.1 and of libsoxr, and
// those packages to name when one is missing.
struct SharedObject {
  const char* soname;
  const char* package;
};
constexpr SharedObject Avutil{"libavutil.so.57", "libavutil57"};
constexpr SharedObject Avcodec{"libavcodec.so.59", "libavcodec59"};
constexpr SharedObject Avformat{"libavformat.so.59", "libavformat59"};
constexpr SharedObject Soxr{"libsoxr.so.0", "libsoxr0"};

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

  Opening avutil(Avutil);
#define PACKWERK_FIND_IN_AVUTIL(name) avutil.find(library.name, #name);
  PACKWERK_AVUTIL_ENTRY_POINTS(PACKWERK_FIND_IN_AVUTIL)
#undef PACKWERK_FIND_IN_AVUTIL

  Opening avcodec(Avcodec);
#define PACKWERK_FIND_IN_AVCODEC(name) avcodec.find(library.name, #name);
  PACKWERK_AVCODEC_ENTRY_POINTS(PACKWERK_FIND_IN_AVCODEC)
#undef PACKWERK_FIND_IN_AVCODEC

  Opening avformat(Avformat);
#define PACKWERK_FIND_IN_AVFORMAT(name) avformat.find(library.name, #name);
  PACKWERK_AVFORMAT_ENTRY_POINTS(PACKWERK_FIND_IN_AVFORMAT)
#undef PACKWERK_FIND_IN_AVFORMAT

  Opening soxr(Soxr);
#define PACKWERK_FIND_IN_SOXR(name) soxr.find(library.name, #name);
  PACKWERK_SOXR_ENTRY_POINTS(PACKWERK_FIND_IN_SOXR)
#undef PACKWERK_FIND_IN_SOXR

  // All at once, so that one installation brings everything.
  std::string missing;
  std::string packages;
  for (const Opening* opening : {&avutil, &avcodec, &avformat, &soxr}) {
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

}  // namespace platform
