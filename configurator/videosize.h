#pragma once

#include <string>

namespace configurator {

// The camera capture sizes the configurator offers and tests with, four of
// them recommended for conferences. Each query starts its result at -1 (the
// texts at "-1x-1") and answers false when there is no such row.
class TVideoSize {
 public:
  static constexpr int Count = 24;

  bool GetWidth(int position, int& width) const;
  bool GetHeight(int position, int& height) const;
  // The n-th recommended size, counted from 0 in table order.
  bool GetRecommendedWidth(int n, int& width) const;
  bool GetRecommendedHeight(int n, int& height) const;
  bool GetSizeText(int position, std::string& text) const;
  // Only when the row at that position is recommended.
  bool GetRecommendedSizeText(int position, std::string& text) const;
};

}  // namespace configurator
