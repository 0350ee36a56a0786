#pragma once
// The grid's delegate: paints a data cell from the model's roles (background, text, alignment),
// then lets the screen's OnDrawColumnCell paint over it with the column's field reading the
// row being drawn; and edits a cell in a line editor whose text goes into the field.

#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>

#include "db_grid_state.h"

namespace ui {

class GridDelegate : public QStyledItemDelegate {
 public:
  explicit GridDelegate(GridState& state) : state_(state) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override;
  void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

  // Writes the open editor's text into its field; raises when the field refuses it.
  void Commit() const;
  // Writes the open editor's text into its field; when the field refuses it, shows why (once)
  // and keeps the editor open on its cell with the text selected, and answers false.
  bool CommitOrKeep() const;
  // Whether the editor must stay open: its text was just refused, or the refusal is being
  // shown. Asking clears the first.
  bool TakeRefusal() const;
  bool EditorOpen() const { return Editor() != nullptr; }
  // The open editor; null also while it is being destroyed.
  QLineEdit* Editor() const { return qobject_cast<QLineEdit*>(editor_.data()); }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override;

 private:
  void PaintCell(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const;
  GridState& state_;
  mutable QPointer<QWidget> editor_;
  mutable QPersistentModelIndex editorIndex_;
  mutable bool refused_ = false;
  mutable bool reporting_ = false;  // while the refusal's message is up
};

}  // namespace ui
