#pragma once
// "Atendimentos": the visit list screen. A title bar with the count and the
// actions ("Exportar CSV…", "Atualizar", "Novo"), the filter bar (trade-name
// search, "De"/"Até" day bounds, "Limpar"), the busy, error and notice
// lines, and the table; the visit form in a sheet, the archive confirmation
// and the PDF report of a row.
//
// Keys: Ctrl+F search, F5 reload, Ctrl+N new visit; in the table Return
// opens the current visit, Ctrl+P makes its PDF and Delete archives it
// after the confirmation.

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
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace varnel {

class BackendClient;
class BusySpinner;
class MessageLine;
class SheetPresenter;
class VisitTableModel;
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

  // The shell's screenshot tour drives the screen through these.
  AtendimentoExternoListViewModel &model() const { return *m_model; }
  SheetPresenter *sheets() const { return m_sheets; }

  // Asks where to save the rows shown as CSV (a non-blocking dialog).
  void exportCsv();

protected:
  void showEvent(QShowEvent *event) override;

private:
  // The parts every list screen has: the title bar with its actions, the
  // row that holds the search field, and the busy, error and notice lines.
  // Returns the search row, for the screen's own filters to join.
  QHBoxLayout *buildFrame(QVBoxLayout *layout);
  void buildDateFilters(QHBoxLayout *row);
  void buildTable(QVBoxLayout *layout);
  void wire();
  void render();
  void renderSelection();
  void syncConfirmation();
  void showRowMenu(const QModelIndex &index, const QPoint &globalPos);
  std::optional<AtendimentoExterno> visitAt(const QModelIndex &index) const;

  AtendimentoExternoListViewModel *m_model;
  VisitFormFactory m_formFactory;
  VisitTableModel *m_rows = nullptr;
  VisitTableView *m_table = nullptr;
  SheetPresenter *m_sheets = nullptr;
  QPointer<ConfirmationDialog> m_confirmation;
  QPushButton *m_refresh = nullptr;
  QPushButton *m_new = nullptr;
  QPushButton *m_export = nullptr;
  QLineEdit *m_search = nullptr;
  QCheckBox *m_deSwitch = nullptr;
  QCheckBox *m_ateSwitch = nullptr;
  QDateEdit *m_dePicker = nullptr;
  QDateEdit *m_atePicker = nullptr;
  QPushButton *m_clear = nullptr;
  BusySpinner *m_busy = nullptr;
  QLabel *m_loadingText = nullptr;
  QLabel *m_count = nullptr;
  QWidget *m_busyRow = nullptr;
  MessageLine *m_error = nullptr;
  MessageLine *m_notice = nullptr;
  bool m_loadedOnce = false;
  // The selection last shown for the screen model's selectedId.
  std::optional<QUuid> m_shownSelection;
};

} // namespace varnel
