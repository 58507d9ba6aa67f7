#pragma once

// GCC 12 at -O3 warns -Wrestrict on std::string's own replace once it is
// inlined where a literal is assigned to a string or put before one (GCC bug
// 105329, mended in GCC 13): the copy it names cannot overlap. These two marks
// enclose such a statement and hide that warning there only.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#define GCC12_STRING_REPLACE_BEGIN \
  _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wrestrict\"")
#define GCC12_STRING_REPLACE_END _Pragma("GCC diagnostic pop")
#else
#define GCC12_STRING_REPLACE_BEGIN
#define GCC12_STRING_REPLACE_END
#endif
