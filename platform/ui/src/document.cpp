#include "otdr/ui/document.h"

#include <algorithm>

namespace otdr::ui {

View::~View() {
  if (document_) document_->RemoveView(this);
}

Document::~Document() {
  for (View* v : views_) v->document_ = nullptr;
}

void Document::AddView(View* view) {
  if (!view || view->document_ == this) return;
  if (view->document_) view->document_->RemoveView(view);
  views_.push_back(view);
  view->document_ = this;
}

void Document::RemoveView(View* view) {
  auto it = std::find(views_.begin(), views_.end(), view);
  if (it == views_.end()) return;
  views_.erase(it);
  view->document_ = nullptr;
}

void Document::UpdateAllViews(View* sender, uint32_t hint, uint32_t activate) {
  // A view may close or open views while it refreshes: walk a copy and skip the views that
  // left meanwhile.
  const std::vector<View*> snapshot = views_;
  for (View* v : snapshot) {
    if (v == sender) continue;
    if (std::find(views_.begin(), views_.end(), v) == views_.end()) continue;
    v->OnUpdate(sender, hint, activate);
  }
}

void Document::SetTitle(const QString& title) {
  title_ = title;
  if (onTitleChanged) onTitleChanged();
}

}  // namespace otdr::ui
