// Conversions of the analysis (truncation toward zero that never overflows the target) and the
// small solves its least-squares fits share.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace ondrix {

constexpr double kLight = 299792458.0;

inline int32_t Trunc(double x) {
  if (!(x == x)) return 0;
  if (x >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (x <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(x);
}

inline int64_t TruncWide(double x) {
  if (!(x == x)) return 0;
  if (x >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (x <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(x);
}

// A fitted or measured level held in a 16-bit sample: below 0 gives 0, above 65,535 gives 65,535.
inline int32_t ClampLevel(double x) {
  if (!(x >= 0.0)) return 0;
  if (x > 65535.0) return 65535;
  return static_cast<int32_t>(x);
}

inline double Det3(const double a[3][3]) {
  return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
         a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

// m * x = v by Cramer's rule (the normal equations of a three-term least-squares fit); false when
// |det m| is not above `smallest`.
inline bool Solve3(const double m[3][3], const double v[3], double x[3], double smallest = 0.0) {
  const double det = Det3(m);
  if (!(std::fabs(det) > smallest)) return false;
  for (int k = 0; k < 3; ++k) {
    double mk[3][3];
    for (int r = 0; r < 3; ++r)
      for (int col = 0; col < 3; ++col) mk[r][col] = col == k ? v[r] : m[r][col];
    x[k] = Det3(mk) / det;
  }
  return true;
}

// m x = v for k <= 4 unknowns, by elimination with partial pivoting; false when m is singular.
inline bool SolveSmall(int k, double m[4][4], double v[4], double x[4]) {
  double largest = 0;
  for (int i = 0; i < k; ++i) largest = std::max(largest, std::fabs(m[i][i]));
  for (int c = 0; c < k; ++c) {
    int pivot = c;
    for (int r = c + 1; r < k; ++r)
      if (std::fabs(m[r][c]) > std::fabs(m[pivot][c])) pivot = r;
    if (!(std::fabs(m[pivot][c]) > 1e-12 * largest)) return false;
    std::swap(m[c], m[pivot]);
    std::swap(v[c], v[pivot]);
    for (int r = c + 1; r < k; ++r) {
      const double f = m[r][c] / m[c][c];
      for (int j = c; j < k; ++j) m[r][j] -= f * m[c][j];
      v[r] -= f * v[c];
    }
  }
  for (int c = k - 1; c >= 0; --c) {
    double sum = v[c];
    for (int j = c + 1; j < k; ++j) sum -= m[c][j] * x[j];
    x[c] = sum / m[c][c];
  }
  return true;
}

}  // namespace ondrix
