#pragma once
// "Atendimentos": the visit list screen, on the list frame. The title with
// the count and "Exportar CSV…", the filter bar (trade-name search,
// "De"/"Até" day bounds, "Limpar") in the search's place beside
// "Atualizar" and "Novo", the busy, error and notice lines, and the table;
// the visit form in a sheet, the archive confirmation and the PDF report
// of a row.
//
// Keys (the frame's): Ctrl+F search, F5 reload (also while a load runs),
// Ctrl+N new visit; on the focused row Return opens the visit, Delete
// archives it after the confirmation and Ctrl+P makes its PDF.

#include "model/AtendimentoExterno.h"
#include "visitlist/AtendimentoExternoListViewModel.h"

#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QDateEdit;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;

namespace varnel {

class BackendClient;
class ListScreenFrame;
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

  // The shell's screenshot tour drives the screen through these.
  AtendimentoExternoListViewModel &model() const { return *m_model; }
  SheetPresenter *sheets() const { return m_sheets; }

  // Asks where to save the rows shown as CSV (a non-blocking dialog).
  void exportCsv();

private:
  // The filter bar that stands in the frame's search place: the trade-name
  // search, the "De"/"Até" day bounds and "Limpar".
  QWidget *buildFilterBar();
  void wire();
  void render();
  void renderSelection();

  AtendimentoExternoListViewModel *m_model;
  VisitFormFactory m_formFactory;
  ListScreenFrame *m_frame = nullptr;
  VisitTableModel *m_rows = nullptr;
  VisitTableView *m_table = nullptr;
  SheetPresenter *m_sheets = nullptr;
  QLabel *m_count = nullptr;
  QLineEdit *m_search = nullptr;
  QCheckBox *m_deSwitch = nullptr;
  QCheckBox *m_ateSwitch = nullptr;
  QDateEdit *m_dePicker = nullptr;
  QDateEdit *m_atePicker = nullptr;
  QPushButton *m_clear = nullptr;
  // The selection last shown for the screen model's selectedId.
  std::optional<QUuid> m_shownSelection;
};

} // namespace varnel
