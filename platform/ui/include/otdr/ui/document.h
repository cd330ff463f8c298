#pragma once
// The document and its views. UpdateAllViews calls every attached view but the sender, in the
// order the views were attached, and returns after the last one has refreshed.

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

#include "otdr/ui/commands.h"

class QWidget;

namespace otdr::ui {

class Document;
class ChildFrame;

class View : public CommandTarget {
 public:
  View() = default;
  ~View() override;  // leaves its document

  Document* GetDocument() const { return document_; }
  ChildFrame* GetParentFrame() const { return frame_; }
  virtual QWidget* Widget() = 0;

  // hint: the bit set of what to refresh; activate: the bit set of which view and page to
  // bring forward (a number, never an object).
  virtual void OnUpdate(View* sender, uint32_t hint, uint32_t activate) = 0;
  // After the frame is made: the first refresh.
  virtual void OnInitialUpdate() { OnUpdate(nullptr, 0, 0); }
  // The view's window gained or lost the activation of its frame.
  virtual void OnActivateView(bool /*active*/) {}

 private:
  friend class Document;
  friend class ChildFrame;
  Document* document_ = nullptr;
  ChildFrame* frame_ = nullptr;
};

class Document : public CommandTarget {
 public:
  Document() = default;
  ~Document() override;  // detaches the views left (does not delete them)

  void AddView(View* view);
  void RemoveView(View* view);
  const std::vector<View*>& Views() const { return views_; }

  void UpdateAllViews(View* sender, uint32_t hint = 0, uint32_t activate = 0);

  const QString& GetTitle() const { return title_; }
  // Sets the title and tells the frames (child captions, main caption).
  virtual void SetTitle(const QString& title);
  // Called after the title changed; the main frame installs it.
  std::function<void()> onTitleChanged;

 private:
  std::vector<View*> views_;
  QString title_;
};

}  // namespace otdr::ui
