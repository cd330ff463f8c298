// The running program with real traces, the document's commands run through the document, and
// a script for the next modal dialog of a given class.
#pragma once
#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

#include "tests/views/ViewsFixture.h"
#include "document/AnalysisCommands.h"
#include "base/CommandIds.h"
#include "app/OtdrDoc.h"

class DocumentFixture : public ViewsFixture {
 protected:
  void SetUp() override {
    ViewsFixture::SetUp();
    kalviro::DocDialogs() = kalviro::DocumentDialogs{};
  }
  void TearDown() override {
    script_.reset();
    kalviro::DocDialogs() = kalviro::DocumentDialogs{};
    ViewsFixture::TearDown();
  }
  // The program with its views; modal dialogs are then left to the test's scripts.
  void StartDocument() {
    StartViews();
    dismisser.reset();
  }
  bool Run(uint32_t id) { return app->Doc()->DoCommand(id); }
  std::vector<int> AskedIds() const {
    std::vector<int> ids;
    for (const kalviro::MessageBoxRequest& b : prompts.boxes) ids.push_back(b.stringId);
    return ids;
  }
  // Runs script once on the next modal dialog of class D; a dialog of another class is ended.
  template <class D>
  void WhenShown(std::function<void(D&)> script) {
    script_ = std::make_unique<QTimer>();
    script_->setInterval(5);
    QObject::connect(script_.get(), &QTimer::timeout, [this, script] {
      QWidget* w = QApplication::activeModalWidget();
      if (!w) return;
      script_->stop();
      if (auto* d = qobject_cast<D*>(w)) {
        ++shown;
        script(*d);
      } else if (auto* other = qobject_cast<QDialog*>(w)) {
        other->reject();
      }
    });
    script_->start();
  }
  int shown = 0;

 private:
  std::unique_ptr<QTimer> script_;
};
