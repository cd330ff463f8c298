// Synthetic OTDR traces for the analysis tests: backscatter, events and noise built in the power
// domain, with a seeded generator of our own so results never depend on the standard library.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/handles.h"
#include "core/record.h"
#include "core/views.h"

namespace synth {

// xorshift64* with a sum of uniforms as an approximately normal deviate.
class Noise {
 public:
  explicit Noise(uint64_t seed) : state_(seed ? seed : 0x9E3779B97F4A7C15ull) {}
  double Uniform() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return double((state_ * 0x2545F4914F6CDD1Dull) >> 11) / double(1ull << 53);
  }
  double Normal() {
    double s = 0;
    for (int i = 0; i < 6; ++i) s += Uniform();
    return (s - 3.0) * std::sqrt(2.0);
  }

 private:
  uint64_t state_;
};

enum class Kind { Loss, Gain, Reflection, End, ReflectiveEnd };

struct Feature {
  Kind kind;
  int32_t index;
  double size;  // loss or gain in 1/1000 dB; reflection height above the backscatter
};

// Instrument settings of the synthetic traces: 100 ns pulse, 0.5 m per sample.
struct Setup {
  int32_t points = 16384;
  uint16_t pulseWidth = 100;
  uint32_t sampleDistance = 500000;  // 1e-9 km per sample
  uint32_t refrIndex = 146800;
  uint32_t scatter = 50000;
  uint16_t bandwidth = 10000;  // 50 ns response
  uint16_t noiseFloor = 10000;
  uint16_t maxAttenuation = 1000;
  uint16_t detectionFactor = 100;
  int32_t reflectThreshold = 65000;
  int32_t nonReflThreshold = 50;
  int32_t endThreshold = 3000;
  uint16_t frontConnectorRefl = 45000;
  double startLevel = 40000;         // backscatter at sample 0
  double attenuation = 0.35;         // dB/km, one way
  double noiseSigma = 1.0;           // noise relative to the floor's power
  bool frontReflection = false;
  uint64_t seed = 1;
  std::vector<Feature> features;

  int32_t PulseSamples() const { return int32_t(pulseWidth * 100000.0 / sampleDistance + 0.5); }
};

// A received power as the instrument shows it, in level units; nothing below power 1.
inline uint16_t Shown(double power) {
  return uint16_t(std::clamp(5000.0 * std::log10(std::max(power, 1.0)), 0.0, 65535.0));
}

inline std::vector<uint16_t> Samples(const Setup& s) {
  const int32_t n = s.points;
  const int32_t p = std::max(s.PulseSamples(), 1);
  const double perSample = s.attenuation * double(s.sampleDistance) / 1e9 * 1000.0;
  std::vector<double> level(n), power(n, 0.0);
  // Backscatter level along the fibre with the steps, smeared over one pulse.
  int32_t end = n;
  for (const Feature& f : s.features)
    if (f.kind == Kind::End || f.kind == Kind::ReflectiveEnd) end = std::min(end, f.index);
  for (int32_t i = 0; i < n; ++i) {
    double l = s.startLevel - perSample * i;
    for (const Feature& f : s.features) {
      if (f.kind != Kind::Loss && f.kind != Kind::Gain) continue;
      double frac = std::clamp(double(i - f.index) / p, 0.0, 1.0);
      l += (f.kind == Kind::Loss ? -f.size : f.size) * frac;
    }
    level[i] = l;
    double pw = std::pow(10.0, l / 5000.0);
    if (i >= end) pw *= std::max(0.0, 1.0 - double(i - end) / p);
    power[i] = pw;
  }
  auto addPeak = [&](int32_t at, double height) {
    const double base = std::pow(10.0, level[std::clamp(at, 0, n - 1)] / 5000.0);
    const double top = base * (std::pow(10.0, height / 5000.0) - 1.0);
    const double tau = 2.0;  // receiver decay, samples
    for (int32_t i = at; i < n; ++i) {
      const int32_t k = i - at;
      double v = k < p ? top * std::min(1.0, (k + 1) / 2.0) : top * std::exp(-(k - p + 1) / tau);
      if (v < top * 1e-9) break;
      power[i] += v;
    }
  };
  if (s.frontReflection) addPeak(0, 15000);
  for (const Feature& f : s.features)
    if (f.kind == Kind::Reflection || f.kind == Kind::ReflectiveEnd) addPeak(f.index, f.size);
  Noise noise(s.seed);
  const double sigma = std::pow(10.0, s.noiseFloor / 5000.0) * s.noiseSigma;
  std::vector<uint16_t> out(n);
  for (int32_t i = 0; i < n; ++i) {
    double v = power[i] + sigma * noise.Normal();
    v = std::max(v, sigma * 0.1);
    out[i] = Shown(v);
  }
  return out;
}

// A trace record bound as the current record, freed with the fixture.
class Trace {
 public:
  Trace() : record_(ondrix::AllocateTraceRecord()) { Bind(); }
  ~Trace() { ondrix::FreeTraceRecord(record_); }
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  void Bind() { ondrix::CDataObj bind(record_); }
  ondrix::TraceRecord* Record() { return record_; }
  ondrix::TraceElement& Element() { return record_->Element; }

  void Load(const Setup& s) { Load(s, Samples(s)); }
  void Load(const Setup& s, const std::vector<uint16_t>& samples) {
    Bind();
    ondrix::CTraceObj trace;
    trace.SetTrace(samples.data(), uint32_t(samples.size()));
    ondrix::TraceElement& el = record_->Element;
    ondrix::ParameterBlock& p = el.Parameters;
    p.StartValue = 0;
    p.StopValue = int32_t(double(samples.size()) * s.sampleDistance / 1000.0);
    p.PulseWidth = s.pulseWidth;
    p.WaveLength = 1310;
    p.Sections[0] = {0, 0, s.refrIndex, s.scatter, s.sampleDistance};
    p.Sections[1].StartIndex = 0xFFFF;
    ondrix::HardwareBlock& hw = el.Hardware;
    hw.NoiseFloor = s.noiseFloor;
    hw.Bandwidth = s.bandwidth;
    hw.MaxAttenuation = s.maxAttenuation;
    hw.DetectionFactor = s.detectionFactor;
    hw.FrontConnectorRefl = s.frontConnectorRefl;
    el.Scan.ReflectThreshold = s.reflectThreshold;
    el.Scan.NonReflThreshold = s.nonReflThreshold;
    el.Scan.EndThreshold = s.endThreshold;
  }

 private:
  ondrix::TraceRecord* record_;
};

}  // namespace synth
