// How the stand-in's PackageFullNameFromId and PackageFamilyNameFromId appear in the call log:
// the operation is the routine's name, and the arguments come in this order. A null text, a
// null length pointer and a null buffer are logged as kNullArgument, a buffer as kSomeBuffer.
#pragma once

#include <cstddef>

namespace standin::identity::name_routine_log {

inline constexpr char kFullNameOperation[] = "PackageFullNameFromId";
inline constexpr char kFamilyNameOperation[] = "PackageFamilyNameFromId";

inline constexpr std::size_t kName = 0;
inline constexpr std::size_t kVersion = 1;       // dotted, "1.2.3.4"
inline constexpr std::size_t kArchitecture = 2;  // the code in decimal, "9"
inline constexpr std::size_t kPublisher = 3;
inline constexpr std::size_t kResourceId = 4;
inline constexpr std::size_t kPublisherId = 5;
inline constexpr std::size_t kLength = 6;  // the length on input, in decimal
inline constexpr std::size_t kBuffer = 7;
inline constexpr std::size_t kArgumentCount = 8;

inline constexpr char kNullArgument[] = "(null)";
inline constexpr char kSomeBuffer[] = "(buffer)";

}  // namespace standin::identity::name_routine_log
