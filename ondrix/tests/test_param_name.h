// A test parameter's name as gtest accepts it: letters and digits, everything else '_'.
#pragma once

#include <cctype>
#include <string>

inline std::string ParamName(std::string name) {
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}
