// Any file opened as a presentation. What opens must take a quiz on its first
// slide, give it back from a saved copy, and lose it again byte for byte.
#include "support/fuzzcheck.h"
#include "support/scratchfile.h"
#include "tagger/presentationfile.h"
#include "tagger/quizstorage.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace {

fuzzsupport::ScratchFile& presentation() {
  static fuzzsupport::ScratchFile file("lesson.pptx");
  return file;
}

fuzzsupport::ScratchFile& copy() {
  static fuzzsupport::ScratchFile file("copy.pptx");
  return file;
}

const tagger::Quiz kQuiz{2, 1, 3};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  presentation().write(fuzzsupport::text(data, size));
  std::unique_ptr<tagger::PresentationFile> file;
  try {
    file = tagger::PresentationFile::Open(presentation().path());
  } catch (const tagger::PresentationError&) {
    return 0;
  }
  for (int n = 1; n <= file->Count(); ++n) {
    tagger::Slide& slide = file->Slides(n);
    (void)slide.hidden();
    (void)slide.outlines();
    try {
      (void)tagger::readQuiz(slide);
    } catch (const tagger::PresentationError&) {
    }
  }
  if (file->Count() == 0) return 0;

  tagger::Slide& first = file->Slides(1);
  const std::string before = first.bytes();
  bool hadTag = false;
  try {
    hadTag = first.Item(tagger::kTagShapeName).has_value();
    tagger::writeQuiz(first, kQuiz);
  } catch (const tagger::PresentationError&) {
    // A slide whose tree cannot take a shape; it must be left as it was.
    FUZZ_CHECK(first.bytes() == before);
    return 0;
  }
  FUZZ_CHECK(tagger::readQuiz(first) == kQuiz);

  std::remove(copy().path().c_str());
  try {
    file->SaveCopyAs(copy().path());
  } catch (const tagger::PresentationError&) {
    return 0;
  }
  try {
    const auto reopened = tagger::PresentationFile::Open(copy().path());
    FUZZ_CHECK(reopened->Count() == file->Count());
    FUZZ_CHECK(tagger::readQuiz(reopened->Slides(1)) == kQuiz);
  } catch (const tagger::PresentationError&) {
    FUZZ_CHECK(!"a saved copy does not open again");
  }

  FUZZ_CHECK(tagger::deleteQuiz(first));
  if (!hadTag) FUZZ_CHECK(first.bytes() == before);
  return 0;
}
