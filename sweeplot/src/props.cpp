// Saved properties: one exchange routine over a binary stream (order-dependent) or a
// property bag (by name), with the property set's version rule.
#include "sweeplot_private.h"
#include "symbols.h"

#include <QDataStream>
#include <QIODevice>

namespace sweeplot {

// One list of properties in DoPropExchange serves both saving and loading: each call hands over a
// field by reference, which a writer reads and a reader overwrites. Writers ignore the default,
// while readers assign it when no usable value is found. The stream pair ignores the names and
// relies on call order and width, and the bag pair relies on the names alone. A new property
// therefore needs a unique name as well as a fixed place in the order.
class SweeplotPrivate::PropExchange {
 public:
  virtual ~PropExchange() = default;
  virtual bool Loading() const = 0;
  virtual uint32_t Version() const = 0;
  virtual void Long(const char* name, int32_t& v, int32_t def) = 0;
  virtual void ULong(const char* name, uint32_t& v, uint32_t def) = 0;
  virtual void Short(const char* name, int16_t& v, int16_t def) = 0;
  virtual void String(const char* name, QString& v, const QString& def) = 0;
  // Flags are int32_t fields and travel as Long, so each takes four bytes in a stream where a
  // Short takes two. Changing a property from one to the other shifts everything after it.
  void Bool(const char* name, int32_t& v, int32_t def) { Long(name, v, def); }
};

namespace {

// Strings travel as a 32-bit byte count and Windows-1252 bytes.
class StreamWriter final : public SweeplotPrivate::PropExchange {
 public:
  // The version goes out on construction, ahead of any property, so the stream's byte order must
  // be set before the writer is made.
  explicit StreamWriter(QDataStream& s) : s_(s) { s_ << quint32(SWEEPLOT_PROPSET_VERSION); }
  bool Loading() const override { return false; }
  uint32_t Version() const override { return SWEEPLOT_PROPSET_VERSION; }
  void Long(const char*, int32_t& v, int32_t) override { s_ << qint32(v); }
  void ULong(const char*, uint32_t& v, uint32_t) override { s_ << quint32(v); }
  void Short(const char*, int16_t& v, int16_t) override { s_ << qint16(v); }
  // Written as a count plus raw bytes because QDataStream's own string operators use another
  // layout. "(None)" takes 4 + 6 = 10 bytes.
  void String(const char*, QString& v, const QString&) override {
    const QByteArray b = ToWindows1252(v);
    s_ << quint32(b.size());
    s_.writeRawData(b.constData(), int(b.size()));
  }

 private:
  QDataStream& s_;
};

class StreamReader final : public SweeplotPrivate::PropExchange {
 public:
  // Consumes the version written first by StreamWriter. A stream too short to hold one reports
  // version 0.
  explicit StreamReader(QDataStream& s) : s_(s) {
    quint32 v = 0;
    s_ >> v;
    version_ = s_.status() == QDataStream::Ok ? v : 0;
  }
  bool Loading() const override { return true; }
  uint32_t Version() const override { return version_; }
  // The stream's status stays failed once a read has failed, so after a truncation this and all
  // later properties get their defaults, while those already read keep their stored values.
  void Long(const char*, int32_t& v, int32_t def) override {
    qint32 x = 0;
    s_ >> x;
    v = s_.status() == QDataStream::Ok ? x : def;
  }
  void ULong(const char*, uint32_t& v, uint32_t def) override {
    quint32 x = 0;
    s_ >> x;
    v = s_.status() == QDataStream::Ok ? x : def;
  }
  void Short(const char*, int16_t& v, int16_t def) override {
    qint16 x = 0;
    s_ >> x;
    v = s_.status() == QDataStream::Ok ? x : def;
  }
  void String(const char*, QString& v, const QString& def) override {
    quint32 n = 0;
    s_ >> n;
    // A count is trusted only as far as the bytes present.
    if (s_.status() != QDataStream::Ok || n > quint32(s_.device()->bytesAvailable())) {
      // Marking the stream as failed makes the later reads fall back to defaults too, since their
      // position can no longer be relied on, and makes LoadProperties return false.
      s_.setStatus(QDataStream::ReadPastEnd);
      v = def;
      return;
    }
    QByteArray b(qsizetype(n), '\0');
    s_.readRawData(b.data(), int(n));
    v = FromWindows1252(b.constData(), size_t(b.size()));
  }

 private:
  QDataStream& s_;
  uint32_t version_ = 0;
};

class BagWriter final : public SweeplotPrivate::PropExchange {
 public:
  explicit BagWriter(QVariantMap& bag) : bag_(bag) { bag_.insert(QStringLiteral("_Version"), SWEEPLOT_PROPSET_VERSION); }
  bool Loading() const override { return false; }
  uint32_t Version() const override { return SWEEPLOT_PROPSET_VERSION; }
  void Long(const char* n, int32_t& v, int32_t) override { bag_.insert(QLatin1String(n), v); }
  void ULong(const char* n, uint32_t& v, uint32_t) override { bag_.insert(QLatin1String(n), v); }
  void Short(const char* n, int16_t& v, int16_t) override { bag_.insert(QLatin1String(n), int(v)); }
  void String(const char* n, QString& v, const QString&) override { bag_.insert(QLatin1String(n), v); }

 private:
  QVariantMap& bag_;
};

class BagReader final : public SweeplotPrivate::PropExchange {
 public:
  // A bag without "_Version" gives 0, because an invalid QVariant converts to 0.
  explicit BagReader(const QVariantMap& bag) : bag_(bag) {
    version_ = bag_.value(QStringLiteral("_Version")).toUInt();
  }
  bool Loading() const override { return true; }
  uint32_t Version() const override { return version_; }
  // Going through a 64-bit integer lets unsigned values above the int32_t range through intact,
  // such as the BackColor default 0x80000005 (2147483653). A missing entry or one that does not
  // convert to a number leaves ok false and yields the default.
  template <typename T>
  T Get(const char* n, T def) const {
    const QVariant v = bag_.value(QLatin1String(n));
    bool ok = false;
    const qlonglong x = v.toLongLong(&ok);
    return ok ? T(x) : def;
  }
  void Long(const char* n, int32_t& v, int32_t def) override { v = Get<int32_t>(n, def); }
  void ULong(const char* n, uint32_t& v, uint32_t def) override { v = Get<uint32_t>(n, def); }
  void Short(const char* n, int16_t& v, int16_t def) override { v = Get<int16_t>(n, def); }
  void String(const char* n, QString& v, const QString& def) override {
    const QVariant x = bag_.value(QLatin1String(n));
    v = x.isValid() ? x.toString() : def;
  }

 private:
  const QVariantMap& bag_;
  uint32_t version_ = 0;
};

}  // namespace

// Covers only the properties behind the version test, not the extent, colours, font, border,
// appearance or stock caption. These values repeat the defaults passed in DoPropExchange, so
// change both together.
void SweeplotPrivate::ResetPropertiesToDefaults() {
  savedEnabled = 1;
  savedCaption = QStringLiteral("Sweeplot");
  showEventBar = 1;
  showEventNumbering = 1;
  ignoreTraceLimitation = 0;
  grid = 1;
  dotted = 0;
  scrollBar = 1;
  showOnlyCurrentTrace = 0;
  prepareOlePrinting = 0;
  prepareOlePreview = 0;
  scaleVisible = 0;
  currentTraceFile = QStringLiteral("(None)");
  overViewType = 0;
  lengthUnits = 0;
  gridStyle = 2;
  showEventsBeforeHOffset = 1;
  keepTraceDisplaySettings = 0;
}

// Runs for saving and loading alike, so anything that must happen only on loading has to be
// guarded by Loading(). The order of the calls is the stream format.
void SweeplotPrivate::DoPropExchange(PropExchange& px) {
  // The base's part: extent and stock properties.
  int32_t cx = q->width(), cy = q->height();
  // The current size is its own default, so a load that finds no extent leaves the control as
  // large as it was.
  px.Long("_ExtentX", cx, cx);
  px.Long("_ExtentY", cy, cy);
  px.ULong("BackColor", backColor, 0x80000005u);
  px.ULong("ForeColor", foreColor, 0x80000008u);
  // The present font serves as the default in the same way, and text that fromString rejects also
  // leaves it unchanged.
  QString fontText = font.toString();
  px.String("Font", fontText, fontText);
  px.Short("BorderStyle", borderStyle, 1);
  px.Short("Appearance", appearance, 0);
  // The leading underscore keeps this entry apart from "Caption" below, as a bag holds just one
  // value per name.
  px.String("_StockCaption", caption, QString());
  if (px.Loading()) {
    if (cx > 0 && cy > 0) q->resize(cx, cy);
    QFont f;
    if (f.fromString(fontText)) font = f;
  }

  // Writers report the current version, so saving always takes this branch. The properties above
  // are exchanged before the test and are kept from the saved data whatever its version.
  if (px.Version() == SWEEPLOT_PROPSET_VERSION) {
    px.Bool("Enabled", savedEnabled, 1);
    px.String("Caption", savedCaption, QStringLiteral("Sweeplot"));
    px.Bool("ShowEventBar", showEventBar, 1);
    px.Bool("ShowEventNumbering", showEventNumbering, 1);
    px.Bool("IgnoreTraceLimitation", ignoreTraceLimitation, 0);
    px.Bool("Grid", grid, 1);
    px.Bool("Dotted", dotted, 0);
    px.Bool("ScrollBars", scrollBar, 1);
    px.Bool("ShowOnlyCurrentTrace", showOnlyCurrentTrace, 0);
    px.Bool("PrepareOlePrinting", prepareOlePrinting, 0);
    px.Bool("PrepareOlePreview", prepareOlePreview, 0);
    px.Bool("ScaleVisible", scaleVisible, 0);
    px.String("CurrentTraceFile", currentTraceFile, QStringLiteral("(None)"));
    px.Bool("OverViewType", overViewType, 0);
    px.Short("LengthUnits", lengthUnits, 0);
    px.Short("GridStyle", gridStyle, 2);
    px.Bool("ShowEventsBeforeHOffset", showEventsBeforeHOffset, 1);
    px.Bool("KeepTraceDisplaySettings", keepTraceDisplaySettings, 0);
    lengthUnitsDraw = lengthUnits;
  } else if (px.Loading()) {
    // Another version: read past its entries, then take every default.
    int32_t b = 0;
    // Scratch variables: what is read into them is dropped, and the reset below sets the real
    // fields.
    int16_t s = 0;
    QString t;
    px.Bool("Enabled", b, 1);
    px.String("Caption", t, QString());
    for (const char* n : {"ShowEventBar", "ShowEventNumbering", "IgnoreTraceLimitation", "Grid", "Dotted",
                          "ScrollBars", "ShowOnlyCurrentTrace", "PrepareOlePrinting", "PrepareOlePreview",
                          "ScaleVisible", "OverViewType"})
      px.Bool(n, b, 0);
    px.String("CurrentTraceFile", t, QString());
    px.Short("LengthUnits", s, 0);
    px.Short("GridStyle", s, 2);
    px.Bool("ShowEventsBeforeHOffset", b, 1);
    px.Bool("KeepTraceDisplaySettings", b, 0);
    ResetPropertiesToDefaults();
    lengthUnitsDraw = lengthUnits;  // the drawing follows the property it was reset to
  }

  // Comes after both branches because scrollBar may have been loaded or reset. Plain field
  // assignments do not reach the widget, so the scroll bars, the frame and the symbols that depend
  // on the back colour are brought into line here.
  if (px.Loading()) {
    q->setHorizontalScrollBarPolicy(scrollBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    q->setVerticalScrollBarPolicy(scrollBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // Any non-zero border style gives the same plain box.
    q->setFrameStyle(borderStyle != 0 ? (QFrame::Box | QFrame::Plain) : QFrame::NoFrame);
    screenSymbols = SymbolsOnBackColour(TranslateColor(backColor));
    pictureValid = 0;
    modified = false;
    InvalidateIfAuto();
  }
}

}  // namespace sweeplot

using namespace sweeplot;

// Little-endian is set explicitly because QDataStream defaults to big-endian. LoadProperties must
// use the same order.
QByteArray CSweeplotCtrl::SaveProperties() const {
  QByteArray out;
  QDataStream s(&out, QIODevice::WriteOnly);
  s.setByteOrder(QDataStream::LittleEndian);
  StreamWriter w(s);
  d_->DoPropExchange(w);
  return out;
}

// False means the stream ran out or held a bad string count. The control has been changed by then
// all the same, with defaults in place of what could not be read.
bool CSweeplotCtrl::LoadProperties(const QByteArray& stream) {
  QDataStream s(stream);
  s.setByteOrder(QDataStream::LittleEndian);
  StreamReader r(s);
  d_->DoPropExchange(r);
  return s.status() == QDataStream::Ok;
}

QVariantMap CSweeplotCtrl::SavePropertyBag() const {
  QVariantMap bag;
  BagWriter w(bag);
  d_->DoPropExchange(w);
  return bag;
}

// Has no result to report: entries that are missing or unusable simply take their defaults, and
// entries with unknown names are ignored.
void CSweeplotCtrl::LoadPropertyBag(const QVariantMap& bag) {
  BagReader r(bag);
  d_->DoPropExchange(r);
}
