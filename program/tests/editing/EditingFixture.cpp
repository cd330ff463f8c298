/*
 * Shared plumbing for tests that drive the program's editing commands. A test runs a command
 * through the main frame's router, and the messages it posted are delivered before the result is
 * handed back. An answer to a modal dialog has to be armed with OnNextDialog before the call that
 * opens it, since that call blocks until the dialog closes.
 */
#include "tests/editing/EditingFixture.h"

#include <QApplication>
#include <QTimer>

#include <cstring>

#include "app/MainFrame.h"

using namespace kalviro;

void EditingFixture::SetUp() {
  ViewsFixture::SetUp();
  // The dialogs here are answered by the tests themselves.
  dismisser.reset();
}

void EditingFixture::TearDown() {
  otdr::ui::DeliverPostedMessages();
  ViewsFixture::TearDown();
}

bool EditingFixture::Run(uint32_t id) {
  const bool done = app->MainFrame()->Router().Execute(id);
  otdr::ui::DeliverPostedMessages();
  Pump(5);
  return done;
}

bool EditingFixture::Enabled(uint32_t id) { return app->MainFrame()->Router().Update(id).enabled(); }
int EditingFixture::Checked(uint32_t id) { return app->MainFrame()->Router().Update(id).checked(); }

void EditingFixture::OnNextDialog(std::function<void(QDialog*)> action) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, action] {
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      // Stopped before the action, which may run event loops of its own, and deleted later because
      // this lambda belongs to the timer's own connection.
      timer->stop();
      timer->deleteLater();
      action(d);
    }
  });
  timer->start(10);
}

void EditingFixture::SavePicture(QWidget* w, const std::string& name) {
  w->grab().save(QString(SCREENSHOT_DIR) + "/" + QString::fromStdString(name));
}

std::vector<int> EditingFixture::AskedIds() const {
  std::vector<int> ids;
  for (const MessageBoxRequest& b : prompts.boxes) ids.push_back(b.stringId);
  return ids;
}

std::unique_ptr<OtdrEventTable> EditingFixture::TableOf(OTDRHANDLE h) {
  auto t = std::make_unique<OtdrEventTable>();
  std::memset(t.get(), 0, sizeof *t);
  OTDRGetEventTable(h, t.get());
  return t;
}
