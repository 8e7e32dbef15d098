#pragma once
// "Atendimentos": the visit list screen. A toolbar ("Atualizar", "Novo",
// "Exportar CSV…"), the filter bar (trade-name search, "De"/"Até" day
// bounds, "Limpar"), the sortable header and the rows; the visit form in a
// sheet, the archive confirmation and the PDF report of a row.
//
// Keys: Ctrl+F search, F5 reload, Ctrl+N new visit, Return opens the
// selected visit, Ctrl+P its PDF, Delete archives it after the confirmation.

#include "model/AtendimentoExterno.h"
#include "ui/ConfirmationDialog.h"
#include "visitlist/AtendimentoExternoListViewModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QDateEdit;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace varnel {

class BackendClient;
class BusySpinner;
class MessageLine;
class SheetPresenter;
class VisitRowsModel;
class VisitTableView;

// Builds the visit form for a visit (none for a new one) as a dialog that
// closes itself; the list reloads when it has finished.
using VisitFormFactory = std::function<QDialog *(std::optional<AtendimentoExterno> editing, QWidget *parent)>;

class AtendimentoExternoListView : public QWidget {
  Q_OBJECT
public:
  // opener shows a written report; the desktop's default viewer when none is given.
  AtendimentoExternoListView(BackendClient &client, VisitFormFactory formFactory,
                             AtendimentoExternoListViewModel::FileOpener opener = {}, QWidget *parent = nullptr);
  ~AtendimentoExternoListView() override;

  AtendimentoExternoListViewModel &model() const { return *m_model; }
  VisitRowsModel *rows() const { return m_rows; }
  VisitTableView *table() const { return m_table; }
  SheetPresenter *sheets() const { return m_sheets; }
  ConfirmationDialog *confirmation() const { return m_confirmation; }
  QPushButton *refreshButton() const { return m_refresh; }
  QPushButton *newButton() const { return m_new; }
  QPushButton *exportButton() const { return m_export; }
  QLineEdit *searchField() const { return m_search; }
  QCheckBox *deSwitch() const { return m_deSwitch; }
  QCheckBox *ateSwitch() const { return m_ateSwitch; }
  QDateEdit *dePicker() const { return m_dePicker; }
  QDateEdit *atePicker() const { return m_atePicker; }
  QPushButton *clearButton() const { return m_clear; }
  // The header cell of a sort column.
  QToolButton *headerCell(VisitSortKey key) const;
  MessageLine *errorLine() const { return m_error; }
  MessageLine *noticeLine() const { return m_notice; }
  BusySpinner *busyIndicator() const { return m_busy; }
  QLabel *loadingLine() const { return m_loadingText; }
  QLabel *countLine() const { return m_count; }

  // Asks where to save the rows shown as CSV (a non-blocking dialog).
  void exportCsv();

protected:
  void showEvent(QShowEvent *event) override;

private:
  void render();
  void syncConfirmation();
  void keepCurrentRowOnSelection();
  void showRowMenu(int row, const QPoint &globalPos);
  std::optional<AtendimentoExterno> visitAt(int row) const;

  AtendimentoExternoListViewModel *m_model;
  VisitFormFactory m_formFactory;
  VisitRowsModel *m_rows;
  VisitTableView *m_table;
  SheetPresenter *m_sheets;
  QPointer<ConfirmationDialog> m_confirmation;
  QPushButton *m_refresh;
  QPushButton *m_new;
  QPushButton *m_export;
  QLineEdit *m_search;
  QCheckBox *m_deSwitch;
  QCheckBox *m_ateSwitch;
  QDateEdit *m_dePicker;
  QDateEdit *m_atePicker;
  QPushButton *m_clear;
  QWidget *m_headerRow;
  QList<QToolButton *> m_headerCells;
  BusySpinner *m_busy;
  QLabel *m_loadingText;
  QLabel *m_count;
  QWidget *m_busyRow;
  MessageLine *m_error;
  MessageLine *m_notice;
  bool m_loadedOnce = false;
  // The shown rows the keyboard's current row was last put back on.
  quint64 m_alignedGeneration = 0;
  bool m_syncingRows = false;
};

} // namespace varnel
