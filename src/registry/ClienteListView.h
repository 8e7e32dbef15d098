#pragma once
// "Clientes": the active customers, filtered as the user types, with the
// customer form in a sheet and the archive confirmation.

#include <QWidget>

namespace varnel {

class BackendClient;
class ClienteListViewModel;
class ConfirmationDialog;
class ListScreenFrame;
class RowListView;
class SheetPresenter;

class ClienteListView : public QWidget {
  Q_OBJECT
public:
  explicit ClienteListView(BackendClient &client, QWidget *parent = nullptr);

  ClienteListViewModel &model() const { return *m_model; }
  // The screenshot tour drives the sheet and the confirmation through these.
  SheetPresenter *sheets() const { return m_sheets; }
  ConfirmationDialog *confirmation() const;

private:
  void render();

  ClienteListViewModel *m_model;
  ListScreenFrame *m_frame;
  RowListView *m_list;
  SheetPresenter *m_sheets;
};

} // namespace varnel
