/*
 * Checks the conversions between calendar parts and TDateTime, a double that counts days from
 * 1899-12-30 with the time as a fraction of the day. Encoding is held to known day numbers and
 * must refuse impossible parts; decoding must undo it to the millisecond, round across midnight
 * and stop at the ends of the range. The last two tests cover Now(), and both change process-wide
 * state, the clock source or the time zone, which they put back before they end.
 */
#include "foundation/datetime.h"

#include "foundation/error.h"
#include "support/tempfolder.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <gtest/gtest.h>

namespace {

void expectParts(const DateTimeParts& p, const DateTimeParts& want, const std::string& what) {
  EXPECT_EQ(p.year, want.year) << what;
  EXPECT_EQ(p.month, want.month) << what;
  EXPECT_EQ(p.day, want.day) << what;
  EXPECT_EQ(p.hour, want.hour) << what;
  EXPECT_EQ(p.minute, want.minute) << what;
  EXPECT_EQ(p.second, want.second) << what;
  EXPECT_EQ(p.millisecond, want.millisecond) << what;
}

TEST(DateTime, DayNumbersMatchTheClassLibrary) {
  struct Case {
    int year, month, day;
    double value;
  } cases[] = {
      {1899, 12, 30, 0},      {1899, 12, 31, 1},     {1900, 1, 1, 2},      {1900, 3, 1, 61},
      {2000, 1, 1, 36526},    {2013, 5, 27, 41421},  {1899, 12, 29, -1},   {1, 1, 1, -693593},
      {9999, 12, 31, 2958465}, {2012, 2, 29, 40968},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeDate(c.year, c.month, c.day), c.value) << c.year << "-" << c.month;
    int y, m, d;
    DecodeDate(c.value, y, m, d);
    // Packs the date into one number, such as 20000101, so a single comparison covers all three
    // parts.
    EXPECT_EQ(y * 10000 + m * 100 + d, c.year * 10000 + c.month * 100 + c.day) << c.value;
  }
}

TEST(DateTime, TimeIsTheFractionOfADay) {
  EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
  EXPECT_EQ(EncodeTime(6, 0, 0, 0), 0.25);
  EXPECT_EQ(EncodeDateTime(2000, 1, 1, 18, 0, 0, 0), 36526.75);
  // Before 1899-12-30 the fraction still counts forwards from the day's start.
  EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
  // Day -1 with the fraction 0.25 read forwards is 6:00 on the 29th; plain addition of -1 and 0.25
  // would have given -0.75.
  expectParts(DecodeDateTime(-1.25), {1899, 12, 29, 6, 0, 0, 0}, "-1.25");
}

TEST(DateTime, EveryEncodedMillisecondDecodesExactly) {
  const DateTimeParts dates[] = {{1, 1, 1},     {1899, 12, 29}, {1899, 12, 30}, {1900, 2, 28},
                                 {2012, 2, 29}, {2013, 12, 31}, {2038, 1, 19},  {9999, 12, 31}};
  // The hardest case is 23:59:59.999 in the year 9999: near day 2958465 neighbouring doubles lie
  // about 0.04 ms apart, so decoding has to round to the nearest millisecond and not cut off.
  const int times[][4] = {{0, 0, 0, 0},    {0, 0, 0, 1},      {9, 5, 3, 7},
                          {12, 0, 0, 0},   {23, 59, 59, 998}, {23, 59, 59, 999}};
  for (const auto& d : dates)
    for (const auto& t : times) {
      const TDateTime value = EncodeDateTime(d.year, d.month, d.day, t[0], t[1], t[2], t[3]);
      expectParts(DecodeDateTime(value), {d.year, d.month, d.day, t[0], t[1], t[2], t[3]},
                  std::to_string(value));
    }
}

TEST(DateTime, DecodingRoundsToTheMillisecondAcrossMidnight) {
  const TDateTime newYearsEve = EncodeDate(2013, 12, 31);
  // 86399999.6 ms rounds to 86400000, a full day, so the carry has to run through day, month and
  // year.
  expectParts(DecodeDateTime(newYearsEve + 86399999.6 / 86400000), {2014, 1, 1, 0, 0, 0, 0},
              "rounded up");
  expectParts(DecodeDateTime(newYearsEve + 0.5 - 1e-10), {2013, 12, 31, 12, 0, 0, 0},
              "just under noon");
}

TEST(DateTime, ValuesOutsideTheRangeDecodeAtItsEnds) {
  const DateTimeParts last{9999, 12, 31, 23, 59, 59, 999};
  // The lower end also has the latest time of day: before day 0 the fraction's size counts
  // forwards, so the most negative value of a day is its last millisecond.
  const DateTimeParts first{1, 1, 1, 23, 59, 59, 999};
  expectParts(DecodeDateTime(1e300), last, "huge");
  expectParts(DecodeDateTime(HUGE_VAL), last, "infinite");
  expectParts(DecodeDateTime(-1e300), first, "huge negative");
  expectParts(DecodeDateTime(std::nan("")), {1899, 12, 30, 0, 0, 0, 0}, "not a number");
}

TEST(DateTime, EncodingRefusesValuesOutOfRange) {
  // 1900 is divisible by 100 but not by 400, so it has no 29 February, unlike 2012.
  const int badDates[][3] = {{2013, 2, 29}, {2012, 2, 30}, {1900, 2, 29}, {0, 1, 1},
                             {10000, 1, 1}, {2013, 13, 1}, {2013, 0, 1},  {2013, 4, 31},
                             {2013, 1, 0}};
  for (const auto& d : badDates) {
    TDateTime unused;
    EXPECT_FALSE(TryEncodeDate(d[0], d[1], d[2], unused)) << d[0] << "-" << d[1] << "-" << d[2];
    EXPECT_THROW(EncodeDate(d[0], d[1], d[2]), foundation::Error);
  }
  const int badTimes[][4] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0},
                             {0, 0, 0, 1000}, {-1, 0, 0, 0}, {0, 0, 0, -1}};
  for (const auto& t : badTimes) {
    TDateTime unused;
    EXPECT_FALSE(TryEncodeTime(t[0], t[1], t[2], t[3], unused)) << t[0] << ":" << t[1];
    EXPECT_THROW(EncodeDateTime(2013, 1, 1, t[0], t[1], t[2], t[3]), foundation::Error);
  }
}

TEST(DateTime, NowComesFromTheInjectedSource) {
  const TDateTime fixed = EncodeDateTime(2013, 5, 27, 23, 59, 59, 999);
  setNowSource([fixed] { return fixed; });
  EXPECT_EQ(Now(), fixed);
  // An empty function brings the real clock back; without it later tests would still see 2013.
  setNowSource({});
  EXPECT_NE(Now(), fixed);
}

TEST(DateTime, NowIsLocalTime) {
  using namespace std::chrono;
  const auto localMs = [] {
    // A fixed zone, 5:30 ahead of UTC with no daylight saving.
    return static_cast<double>(
               duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count()) +
           5.5 * 3600 * 1000;
  };
  TDateTime before, now, after;
  {
    // POSIX zone strings count westwards, so the minus sign puts this zone ahead of UTC, as
    // localMs() assumes.
    testsupport::ScopedEnv zone("TZ", "XYZ-05:30");
    tzset();
    before = EncodeDate(1970, 1, 1) + localMs() / 86400000;
    now = Now();
    after = EncodeDate(1970, 1, 1) + localMs() / 86400000;
  }
  tzset();  // back to the zone the other tests run in
  const double oneMs = 1.0 / 86400000;
  // The two readings bracket Now(), with a millisecond to spare on each side for rounding.
  EXPECT_GE(now, before - oneMs);
  EXPECT_LE(now, after + oneMs);
}

}  // namespace
