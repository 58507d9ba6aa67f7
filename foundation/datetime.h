#pragma once

#include <functional>

// The class library's date-time: the whole part counts days since 1899-12-30,
// the fraction is the time of day (local time). Before that day the whole part is
// negative and the fraction still adds time forwards: -1.25 is 1899-12-29 06:00.
using TDateTime = double;

struct DateTimeParts {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

// Years 1 to 9999; hour 0-23, minute and second 0-59, millisecond 0-999.
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& result);
bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                       int millisecond, TDateTime& result);

// As the Try forms, raising foundation::Error for a value out of range.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                         int millisecond);

// Decoding rounds to the nearest millisecond, so an encoded value always comes
// back as it went in. A value outside years 1 to 9999 (or not a number) decodes
// as the nearest end of that range: formatting a date must never fail.
DateTimeParts DecodeDateTime(TDateTime value);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond);

// The local time now, to the millisecond.
TDateTime Now();

// Tests replace the clock; an empty function restores the system clock.
void setNowSource(std::function<TDateTime()> source);
