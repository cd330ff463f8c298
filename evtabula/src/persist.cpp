// The saved properties. The stream holds a mark, the format version and the exchanged
// properties as (name, value) pairs in the order they are exchanged; reading takes each
// property by its name and falls back to its default when it is missing or of another type.
#include <QApplication>
#include <QDataStream>
#include <QIODevice>
#include <QVariant>

#include <vector>

#include "ctrl_data.h"
#include "text.h"

namespace evtabula {

namespace {

constexpr quint32 kStreamMark = 0x58425445;  // "ETBX"

// DoPropExchange takes these values as a plain int and casts them back.
enum ExchangeMode { kSave = 0, kLoad = 1, kReset = 2 };

// One object serves one pass. The same sequence of PX calls saves, loads or resets depending on
// the mode, so the list of properties is written once for all three.
class PropExchange {
 public:
  explicit PropExchange(ExchangeMode mode) : mode_(mode) {}

  bool IsLoading() const { return mode_ == kLoad; }
  uint32_t Version() const { return version_; }

  // Fills entries_ from the stream, and fails on a wrong mark or as soon as the data runs out. The
  // version is only stored here; DoPropExchange decides what to do with another one.
  bool Read(const QByteArray& data) {
    QDataStream in(data);
    // Stream version and byte order must equal those in Write, or names and values are decoded
    // differently from how they were encoded.
    in.setVersion(QDataStream::Qt_6_4);
    in.setByteOrder(QDataStream::LittleEndian);
    quint32 mark = 0, version = 0, count = 0;
    in >> mark >> version >> count;
    if (in.status() != QDataStream::Ok || mark != kStreamMark) return false;
    version_ = version;
    // No memory is reserved from the count: a count larger than the data ends the loop through the
    // stream status.
    for (quint32 i = 0; i < count; ++i) {
      QString name;
      QVariant value;
      in >> name >> value;
      if (in.status() != QDataStream::Ok) return false;
      entries_.emplace_back(name, value);
    }
    return true;
  }

  QByteArray Write() const {
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out.setByteOrder(QDataStream::LittleEndian);
    out << kStreamMark << quint32(version_) << quint32(entries_.size());
    for (const auto& [name, value] : entries_) out << name << value;
    return data;
  }

  // T is deduced from both the variable and the default, which is why callers spell out int16_t(0)
  // or int32_t(1). The same type is the one stored and later demanded on load, so changing a
  // field's type makes older saved values fall back to the default.
  template <typename T>
  void PX(const char* name, T& value, const T& defaultValue) {
    const QString key = QString::fromLatin1(name);
    switch (mode_) {
      case kSave:
        entries_.emplace_back(key, QVariant::fromValue(value));
        return;
      case kReset:
        value = defaultValue;
        return;
      case kLoad:
        for (const auto& [entryName, entryValue] : entries_) {
          if (entryName != key) continue;
          // The type must match exactly; no conversion is tried. The first entry with the name
          // decides, and a later duplicate is not looked at.
          if (entryValue.metaType() == QMetaType::fromType<T>()) {
            value = entryValue.template value<T>();
            return;
          }
          break;
        }
        value = defaultValue;
        return;
    }
  }

 private:
  ExchangeMode mode_;
  // Save and reset passes keep this value, so they count as the current format; only Read replaces
  // it.
  uint32_t version_ = kPropertyVersion;
  std::vector<std::pair<QString, QVariant>> entries_;
};

}  // namespace

// Runs one pass over all properties, then, unless saving, brings the widget in line with the
// values. A load without data or with unreadable data turns into a reset.
void CEvtabulaCtrl::DoPropExchange(int mode, const QByteArray* in, QByteArray* out) {
  PropExchange px(static_cast<ExchangeMode>(mode));
  if (mode == kLoad && (!in || !px.Read(*in))) {
    DoPropExchange(kReset, nullptr, nullptr);
    return;
  }
  // The framework's part: the extent and the stock properties.
  int32_t cx = width(), cy = height();
  // The current size serves as its own default, so a stream without an extent leaves the size as
  // it is.
  px.PX("_ExtentX", cx, cx);
  px.PX("_ExtentY", cy, cy);
  px.PX("BackColor", d_->backColor, uint32_t(0x80000005));
  px.PX("ForeColor", d_->foreColor, uint32_t(0x80000008));
  px.PX("Font", d_->font, DefaultFont());
  px.PX("Caption", d_->caption, QString());
  px.PX("Enabled", d_->enabled, int32_t(1));
  px.PX("BorderStyle", d_->borderStyle, int16_t(0));

  const bool currentVersion = px.Version() == kPropertyVersion;
  if (currentVersion || !px.IsLoading()) {
    px.PX("ShowOnlyCurrentTrace", d_->showOnlyCurrentTrace, int32_t(0));
    px.PX("AlwaysSortEvents", d_->alwaysSortEvents, int32_t(1));
    px.PX("IgnoreTraceLimitation", d_->ignoreTraceLimitation, int32_t(0));
    px.PX("CurrentTraceFile", d_->currentTraceFile, QStringLiteral("(None)"));
    px.PX("LengthUnits", d_->lengthUnits, int16_t(0));
    px.PX("Precision", d_->precision, int16_t(3));
    px.PX("Columns", d_->columnsProp, int16_t(kColumnCount));
    px.PX("ShowEventsBeforeHOffset", d_->showEventsBeforeHOffset, int32_t(1));
    px.PX("DisplayTraceName", d_->showTraceName, int32_t(1));
    // The text unit and the title list are not exchanged but derived here. The column count is
    // overwritten after the exchange, so a loaded value never takes effect.
    d_->textUnits = d_->lengthUnits;
    d_->reportTitleList = LoadString(201);
    d_->columnsProp = kColumnCount;
  } else {
    // Another format: its values are read and dropped; every property takes its default.
    int32_t flag = 0;
    QString text;
    int16_t number = 0;
    px.PX("ShowOnlyCurrentTrace", flag, int32_t(0));
    px.PX("ShowTraceName", flag, int32_t(0));
    px.PX("AlwaysSortEvents", flag, int32_t(0));
    px.PX("IgnoreTraceLimitation", flag, int32_t(0));
    px.PX("CurrentTraceFile", text, QStringLiteral("(None)"));
    px.PX("LengthUnits", number, int16_t(0));
    px.PX("Precision", number, int16_t(3));
    px.PX("Columns", number, int16_t(kColumnCount));
    px.PX("ReportTitleList", text, LoadString(201));
    px.PX("ShowEventsBeforeHOffset", flag, int32_t(1));
    d_->showOnlyCurrentTrace = 0;
    d_->alwaysSortEvents = 1;
    d_->ignoreTraceLimitation = 0;
    d_->showTraceName = 1;
    d_->reportTitleList = LoadString(201);
    d_->currentTraceFile = QStringLiteral("(None)");
    d_->precision = 3;
    d_->columnsProp = kColumnCount;
    d_->lengthUnits = 0;
    d_->textUnits = 0;
    d_->showEventsBeforeHOffset = 1;
  }

  // Saving ends here, before the steps that resize, restyle and rebuild.
  if (mode == kSave) {
    if (out) *out = px.Write();
    d_->modified = false;
    return;
  }
  // Saved data is outside input: the precision stays in its range.
  d_->precision = std::clamp<int16_t>(d_->precision, 0, 8);
  // Only a load changes the size; a negative stored extent becomes 0.
  if (mode == kLoad) resize(std::max(0, cx), std::max(0, cy));
  // The list may not exist yet, in which case only the stored values change.
  if (d_->list) {
    ApplyColours();
    d_->list->setFont(d_->font);
    d_->list->setFrameShape(d_->borderStyle ? QFrame::Box : QFrame::StyledPanel);
  }
  setEnabled(d_->enabled != 0);
  // The column records follow the loaded unit and precision.
  BuildColumnItems();
  // Cleared as the last step, so a freshly loaded or reset state counts as unmodified.
  d_->modified = false;
}

QByteArray CEvtabulaCtrl::SaveProperties() {
  QByteArray data;
  DoPropExchange(kSave, nullptr, &data);
  return data;
}

// The data is parsed twice: the probe only supplies the return value, the second pass applies it.
// False therefore does not mean nothing happened: the control has been reset to defaults. A
// readable stream of another version returns true, although most of its properties took defaults.
bool CEvtabulaCtrl::LoadProperties(const QByteArray& data) {
  PropExchange probe(kLoad);
  const bool readable = probe.Read(data);
  DoPropExchange(kLoad, &data, nullptr);
  return readable;
}

void CEvtabulaCtrl::ResetProperties() { DoPropExchange(kReset, nullptr, nullptr); }

}  // namespace evtabula
