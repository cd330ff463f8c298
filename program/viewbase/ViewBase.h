// The five views of the document (project, graph, table, misc A and B): their common base,
// which keeps the application's view pointer and exists flag and takes part in the document's
// hints (activation, default placement). The graph, table and misc views are in views/, the
// project view in projects/view.
#pragma once
#include <cstdint>
#include <string>

#include <QWidget>

#include "otdr/ui/document.h"

namespace kalviro {

class DocumentState;

enum class ViewKind { Project, Graph, Table, MiscA, MiscB };

class CViewBase : public QWidget, public otdr::ui::View {
  Q_OBJECT
 public:
  explicit CViewBase(ViewKind kind);
  ~CViewBase() override;

  QWidget* Widget() override { return this; }
  ViewKind Kind() const { return kind_; }
  DocumentState* GetDoc() const;
  // The caption of the view's frame.
  QString Caption() const;

  // The page with this identifier has a window and is among the view's tabs.
  virtual bool HasShownPage(int /*page*/) const { return false; }

  void OnUpdate(otdr::ui::View* sender, uint32_t hint, uint32_t activate) override;
  void OnInitialUpdate() override;

 protected:
  // The activation bits that address this view, and the page of a bit (-1 none).
  uint32_t ActivationMask() const;
  // Restores and activates the frame.
  void BringForward();
  // Moves the frame to its default place in the main window's client area.
  void DefaultPlacement();

 private:
  ViewKind kind_;
};

} // namespace kalviro
