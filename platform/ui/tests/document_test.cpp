/*
 * Checks how a document refreshes its views and how frames, views and documents are wired
 * together. Views write each update they receive to a shared log, so one comparison covers the
 * order, the skipped views and the arguments. The later tests build a frame and view through a
 * document template, run the initial update, and then check command routing, captions and closing.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QMdiArea>

#include "otdr/ui/frames.h"
#include "qt_app.h"

using namespace otdr::ui;

namespace {

// Fixture::SetUp points this at the running test's own vector. LogView writes through it without a
// check, so it must be set before a view gets its first update.
std::vector<std::string>* g_log;

// Logs name, hint and activate in decimal, then runs the hook. As the entry is written first, a
// hook that alters the view list cannot hide its own view's update.
class LogView : public QLabel, public View {
 public:
  explicit LogView(std::string name) : name_(std::move(name)) {}
  QWidget* Widget() override { return this; }
  void OnUpdate(View* sender, uint32_t hint, uint32_t activate) override {
    g_log->push_back(name_ + ":" + std::to_string(hint) + ":" + std::to_string(activate));
    if (onUpdate) onUpdate();
  }
  std::function<void()> onUpdate;

 private:
  std::string name_;
};

// Lets a test veto closing and later withdraw the veto on the same frame.
class Frame : public ChildFrame {
 public:
  bool mayClose = true;

 protected:
  bool CanCloseFrame() override { return mayClose; }
};

struct Fixture : ::testing::Test {
  std::vector<std::string> log;
  void SetUp() override {
    TestApp();
    g_log = &log;
  }
};

}  // namespace

using ui_Document = Fixture;

TEST_F(ui_Document, UpdateAllViewsRunsInAttachOrderSkipsTheSenderAndReturnsAfterAll) {
  Document doc;
  LogView a("a"), b("b"), c("c");
  doc.AddView(&a);
  doc.AddView(&b);
  doc.AddView(&c);
  doc.UpdateAllViews(nullptr, 0xFFFFFF, 0);
  // b is the sender and is left out. The hint 4 and activate value 0x10 show up in the log as
  // "4:16".
  doc.UpdateAllViews(&b, 4, 0x10);
  EXPECT_EQ(log, (std::vector<std::string>{"a:16777215:0", "b:16777215:0", "c:16777215:0",
                                           "a:4:16", "c:4:16"}));
}

TEST_F(ui_Document, AViewThatLeavesDuringTheRefreshIsNotCalled) {
  Document doc;
  LogView a("a"), b("b"), c("c");
  doc.AddView(&a);
  doc.AddView(&b);
  doc.AddView(&c);
  // a removes b while the refresh is still running, before b's turn comes. The loop must notice
  // this and still go on to c.
  a.onUpdate = [&] { doc.RemoveView(&b); };
  doc.UpdateAllViews(nullptr, 1, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"a:1:0", "c:1:0"}));
  EXPECT_EQ(b.GetDocument(), nullptr);
  {
    LogView d("d");
    doc.AddView(&d);
  }  // a destroyed view leaves its document
  // Three views were added and b was removed; d left when its scope ended, so a and c remain.
  EXPECT_EQ(doc.Views().size(), 2u);
}

TEST_F(ui_Document, RouteIsViewDocumentChildFrameMainFrameApplication) {
  CommandTarget app;
  MainFrame main(&app);
  Document doc;
  // The first factory makes the frame, the second the view placed in it.
  DocTemplate tmpl([] { return new Frame; }, [] { return new LogView("v"); });
  ChildFrame* frame = tmpl.CreateNewFrame(&doc, &main);
  ASSERT_NE(frame, nullptr);
  tmpl.InitialUpdateFrame(frame, &doc);
  EXPECT_EQ(log, std::vector<std::string>{"v:0:0"});  // the initial update
  ASSERT_EQ(main.MDIGetActive(), frame);

  std::vector<CommandTarget*> route = main.Route();
  ASSERT_EQ(route.size(), 5u);
  EXPECT_EQ(route[0], frame->GetActiveView());
  EXPECT_EQ(route[1], &doc);
  EXPECT_EQ(route[2], frame);
  EXPECT_EQ(route[3], &main);
  EXPECT_EQ(route[4], &app);

  // WM_COMMAND to the main window runs the routed command.
  int runs = 0;
  doc.OnCommand(500, [&] { ++runs; });
  // wParam carries the command id. SendMessage is synchronous, so the counter can be read on the
  // next line.
  SendMessage(main.hwnd(), WM_COMMAND, 500, 0);
  EXPECT_EQ(runs, 1);
}

TEST_F(ui_Document, CaptionsFollowTheDocumentTitleAndFramesRefuseToClose) {
  CommandTarget app;
  MainFrame main(&app);
  main.SetFrameTitle("Program");
  Document doc;
  main.WatchDocument(&doc);
  DocTemplate tmpl([] { return new Frame; }, [] { return new LogView("v"); });
  auto* frame = static_cast<Frame*>(tmpl.CreateNewFrame(&doc, &main));
  tmpl.InitialUpdateFrame(frame, &doc);
  frame->SetViewCaption("Graph");
  // One title change must reach both captions: the frame puts its view caption in front, the main
  // window its frame title.
  doc.SetTitle("[P] - (t)");
  EXPECT_EQ(frame->windowTitle(), "Graph - [P] - (t)");
  EXPECT_EQ(main.windowTitle(), "Program - [P] - (t)");

  frame->mayClose = false;
  frame->close();
  // Gives a close that was merely postponed the chance to happen before the frames are counted.
  QApplication::processEvents();
  EXPECT_EQ(main.ChildFrames().size(), 1u);
  frame->mayClose = true;
  frame->close();
  // The closed frame is destroyed through a DeferredDelete event, so these events are sent
  // explicitly before checking that the frame and its view are gone.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(main.ChildFrames().size(), 0u);
  EXPECT_TRUE(doc.Views().empty());
}
