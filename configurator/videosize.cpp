/*
 * Answers capture size queries from three parallel tables in which one position gives the width,
 * the height and the recommended flag of a row. Some queries take that position directly, others
 * count through the flagged rows. A new row must go into all three tables at the same place, with
 * Count raised to match.
 */
#include "configurator/videosize.h"

#include "foundation/utility.h"

namespace configurator {

namespace {

// Not sorted by area: 720x576 follows 1088x816, and the last row is 1072 high.
constexpr int kWidths[TVideoSize::Count] = {64,  96,  128, 176, 192, 320,  352,  384,  448,  512,  576,  640,
                                            704, 704, 768, 832, 896, 960,  1024, 1088, 720,  1280, 1280, 1920};
// Paired with kWidths by position: row 5 is 320x240.
constexpr int kHeights[TVideoSize::Count] = {48,  80,  96,  144, 144, 240, 288, 288, 336, 384, 432, 480,
                                             528, 576, 576, 624, 672, 720, 768, 816, 576, 720, 960, 1072};
// The flagged rows are 3, 5, 6 and 11: 176x144, 320x240, 352x288 and 640x480.
constexpr int kRecommended[TVideoSize::Count] = {0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 0, 1,
                                                 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

bool inTable(int position) { return position >= 0 && position < TVideoSize::Count; }

bool at(const int (&column)[TVideoSize::Count], int position, int& value) {
  value = -1;
  if (!inTable(position)) return false;
  value = column[position];
  return true;
}

// For n = 2, rows 3 and 5 are counted past and row 6 matches, giving width 352. A negative n, or
// one of 4 or more, matches nothing.
bool recommended(const int (&column)[TVideoSize::Count], int n, int& value) {
  value = -1;
  int seen = 0;
  for (int i = 0; i < TVideoSize::Count; ++i) {
    if (kRecommended[i] <= 0) continue;
    if (seen++ == n) {
      value = column[i];
      return true;
    }
  }
  return false;
}

}  // namespace

bool TVideoSize::GetWidth(int position, int& width) const { return at(kWidths, position, width); }
bool TVideoSize::GetHeight(int position, int& height) const { return at(kHeights, position, height); }
bool TVideoSize::GetRecommendedWidth(int n, int& width) const { return recommended(kWidths, n, width); }
bool TVideoSize::GetRecommendedHeight(int n, int& height) const { return recommended(kHeights, n, height); }

bool TVideoSize::GetSizeText(int position, std::string& text) const {
  text = UT_size2str(-1, -1);
  if (!inTable(position)) return false;
  text = UT_size2str(kWidths[position], kHeights[position]);
  return true;
}

// Takes a table position, not a count of recommended rows: 3 gives the text for 176x144, while 2
// is refused.
bool TVideoSize::GetRecommendedSizeText(int position, std::string& text) const {
  text = UT_size2str(-1, -1);
  if (!inTable(position) || kRecommended[position] <= 0) return false;
  text = UT_size2str(kWidths[position], kHeights[position]);
  return true;
}

}  // namespace configurator
