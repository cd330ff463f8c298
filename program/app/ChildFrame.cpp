/*
 * Keeps view windows open for as long as the main window stays open and puts the displayed program
 * title into the main window's caption. Child frames share one style that leaves the close button
 * out of the title bar, while CanCloseFrame refuses closes that arrive another way.
 */
#include "app/ChildFrame.h"

#include <QApplication>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionTitleBar>

#include "base/StrUtil.h"
#include "base/StringTable.h"
#include "app/MainFrame.h"

namespace kalviro {

// An empty resource title leaves nothing to search for, so the caption comes back unchanged.
QString FixCaption(const QString& caption) {
  const std::string resourceTitle = LoadStr(128);
  if (resourceTitle.empty()) return caption;
  std::string text = caption.toStdString();
  StrReplaceAll(text, resourceTitle, LoadStr(IDS_APP_CAPTION));
  return QString::fromStdString(text);
}

namespace {

// The title bar of a view window without its close box (the window closes only with the main
// window); everything else as the application's style draws it.
class NoCloseBoxStyle : public QProxyStyle {
 public:
  // QProxyStyle takes ownership of its base style, so it gets a fresh one of the same name instead
  // of the application's own object.
  NoCloseBoxStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                          QPainter* painter, const QWidget* widget) const override {
    if (control == CC_TitleBar) {
      if (const auto* bar = qstyleoption_cast<const QStyleOptionTitleBar*>(option)) {
        QStyleOptionTitleBar copy(*bar);
        copy.subControls &= ~SC_TitleBarCloseButton;
        QProxyStyle::drawComplexControl(control, &copy, painter, widget);
        return;
      }
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
  }
};

// QWidget::setStyle does not take ownership, so the application object owns the style. The
// QPointer turns null when that object deletes it, and a later call then builds a new one.
QStyle* FrameStyle() {
  static QPointer<QStyle> style;
  if (!style) {
    style = new NoCloseBoxStyle;
    style->setParent(qApp);
  }
  return style;
}

} // namespace

CChildFrame::CChildFrame() { setStyle(FrameStyle()); }

// Without a main frame of the expected type, closing is allowed.
bool CChildFrame::CanCloseFrame() {
  auto* main = qobject_cast<CMainFrame*>(GetMainFrame());
  return !main || main->IsClosing();
}

void CChildFrame::OnMDIActivate(bool) {
  if (otdr::ui::MainFrame* main = GetMainFrame()) main->setWindowTitle(FixCaption(main->windowTitle()));
}

} // namespace kalviro
