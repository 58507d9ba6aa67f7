/*
 * Converts between calendar fields and the day-count date-time, and supplies the current time.
 * Encoding checks the ranges, counts days from 1970, shifts them to the 1899 epoch and joins the
 * time of day; decoding runs the same steps backwards after clamping. The throwing forms rest on
 * the Try forms. Now uses a replaceable source, shared by all threads under a lock, or else the
 * system clock.
 */
#include "foundation/datetime.h"

#include "foundation/error.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>

namespace {

constexpr long long kMsPerDay = 86400000;
// Day number of 1899-12-30 counted from 1970-01-01.
constexpr long long kEpochOffset = 25569;
// 0001-01-01 23:59:59.999 (before 1899 the fraction runs forwards from the
// day's start, so the larger magnitude) and 9999-12-31 23:59:59.999.
constexpr double kLastMs = 86399999.0 / kMsPerDay;
constexpr double kMinDateTime = -693593.0 - kLastMs;
constexpr double kMaxDateTime = 2958465.0 + kLastMs;

bool isLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// The month must already be 1 to 12, since it indexes the table; TryEncodeDate checks it before
// calling.
int daysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date.
long long daysFromCivil(long long y, int m, int d) {
  // January and February count as the end of the year before, which puts the leap day last. For
  // 1970-01-01, y is 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 =
  // 0.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civilFromDays(long long z, int& year, int& month, int& day) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months are counted from March here, so 10 and 11 are January and February and belong to the
  // next calendar year.
  const long long mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// Before 1899-12-30 the fraction still runs forwards from the day's start.
TDateTime composeDateTime(TDateTime date, TDateTime time) {
  // Plain addition would give -1 + 0.25 = -0.75, which decodes as 1899-12-30 18:00 instead of
  // 06:00 the day before.
  return date >= 0 ? date + time : date - time;
}

std::mutex sourceLock;
std::function<TDateTime()>& nowSource() {
  static std::function<TDateTime()> source;
  return source;
}

TDateTime systemNow() {
  using namespace std::chrono;
  const long long ms = floor<milliseconds>(system_clock::now().time_since_epoch()).count();
  // Rounds down before 1970 too, so the millisecond remainder stays 0 to 999: -1 ms gives second
  // -1 and remainder 999.
  const long long secs = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
  const std::time_t t = static_cast<std::time_t>(secs);
  std::tm local{};
  localtime_r(&t, &local);
  // A leap second shows as second 60, which the date-time cannot hold.
  const int second = local.tm_sec > 59 ? 59 : local.tm_sec;
  return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, second, static_cast<int>(ms - secs * 1000));
}

}  // namespace

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > daysInMonth(year, month))
    return false;
  result = static_cast<double>(daysFromCivil(year, month, day) + kEpochOffset);
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& result) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      millisecond < 0 || millisecond > 999)
    return false;
  const long long ms = ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond;
  result = static_cast<double>(ms) / kMsPerDay;
  return true;
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                       int millisecond, TDateTime& result) {
  // Both halves go into locals, so `result` is untouched when either is out of range.
  TDateTime date, time;
  if (!TryEncodeDate(year, month, day, date) ||
      !TryEncodeTime(hour, minute, second, millisecond, time))
    return false;
  result = composeDateTime(date, time);
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime result;
  if (!TryEncodeDate(year, month, day, result))
    throw foundation::Error("Invalid argument to date encode");
  return result;
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
  TDateTime result;
  if (!TryEncodeTime(hour, minute, second, millisecond, result))
    throw foundation::Error("Invalid argument to time encode");
  return result;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                         int millisecond) {
  return composeDateTime(EncodeDate(year, month, day),
                         EncodeTime(hour, minute, second, millisecond));
}

DateTimeParts DecodeDateTime(TDateTime value) {
  // NaN must be caught first, because it passes both comparisons below. It decodes as day 0,
  // 1899-12-30.
  if (std::isnan(value)) value = 0;
  if (value < kMinDateTime) value = kMinDateTime;
  if (value > kMaxDateTime) value = kMaxDateTime;
  const double whole = std::trunc(value);
  long long day = static_cast<long long>(whole);
  // The absolute value makes the fraction count forwards from midnight for negative days as well.
  long long ms = std::llround(std::fabs(value - whole) * kMsPerDay);
  if (ms >= kMsPerDay) {  // rounded up to the next midnight
    ms -= kMsPerDay;
    // The next day is one higher for negative values too, since only the time of day ignores the
    // sign.
    ++day;
  }
  DateTimeParts parts;
  civilFromDays(day - kEpochOffset, parts.year, parts.month, parts.day);
  parts.millisecond = static_cast<int>(ms % 1000);
  parts.second = static_cast<int>(ms / 1000 % 60);
  parts.minute = static_cast<int>(ms / 60000 % 60);
  parts.hour = static_cast<int>(ms / 3600000);
  return parts;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  const DateTimeParts parts = DecodeDateTime(value);
  year = parts.year;
  month = parts.month;
  day = parts.day;
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond) {
  const DateTimeParts parts = DecodeDateTime(value);
  hour = parts.hour;
  minute = parts.minute;
  second = parts.second;
  millisecond = parts.millisecond;
}

TDateTime Now() {
  std::function<TDateTime()> source;
  {
    std::lock_guard<std::mutex> guard(sourceLock);
    // The source is copied under the lock but called after its release, so it may itself call
    // setNowSource without a deadlock.
    source = nowSource();
  }
  return source ? source() : systemNow();
}

void setNowSource(std::function<TDateTime()> source) {
  std::lock_guard<std::mutex> guard(sourceLock);
  nowSource() = std::move(source);
}
