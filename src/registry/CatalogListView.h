/*
 * Declares the catalog list widget, which creates and owns its view model and builds the screen.
 * classificacoes and objetivos build it for a backend client with the matching repository and
 * texts.
 */
#pragma once
// The list screen of a catalog ("Objetivos" or "Classificações").

#include "registry/CatalogTexts.h"
#include "repositories/CatalogRepository.h"

#include <QWidget>

namespace varnel {

class BackendClient;
class CatalogListViewModel;
class ListScreenFrame;
class RowListView;
class SheetPresenter;

class CatalogListView : public QWidget {
  Q_OBJECT
public:
  // Takes the repository and texts by value and hands them to the view model it creates.
  CatalogListView(CatalogRepository repository, CatalogTexts texts, QWidget *parent = nullptr);

  static CatalogListView *classificacoes(BackendClient &client, QWidget *parent = nullptr);
  static CatalogListView *objetivos(BackendClient &client, QWidget *parent = nullptr);

  CatalogListViewModel &model() const { return *m_model; }

private:
  void render();

  CatalogListViewModel *m_model;
  ListScreenFrame *m_frame;
  RowListView *m_list;
  SheetPresenter *m_sheets;
};

} // namespace varnel
