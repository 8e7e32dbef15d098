#pragma once
// Binds a list screen's model to its frame and sheet presenter, so every
// list screen wires the same actions the same way. The model offers
// load(), openNew(), openEdit(record), sheetClosed(route) and
// recordWithId(id) (the loaded record with that id, if any); with
// setSearchText() the frame's search field is bound, and with
// askDelete(record), confirmDelete() and cancelDelete() its archive actions.
// A screen whose search bar replaces the frame's binds its own search.

#include "ui/ListScreenFrame.h"
#include "ui/SheetPresenter.h"

namespace varnel {

template <class Model> void bindListScreen(ListScreenFrame *frame, SheetPresenter *sheets, Model *model) {
  QObject::connect(frame, &ListScreenFrame::firstShown, model, &Model::load);
  if constexpr (requires { model->setSearchText(QString()); })
    QObject::connect(frame, &ListScreenFrame::searchEdited, model, &Model::setSearchText);
  QObject::connect(frame, &ListScreenFrame::refreshRequested, model, &Model::load);
  QObject::connect(frame, &ListScreenFrame::newRequested, model, &Model::openNew);
  // The frame hands over the id the action started on; a record that a
  // reload has dropped meanwhile is left alone.
  QObject::connect(frame, &ListScreenFrame::openRequested, model, [model](const QUuid &id) {
    if (const auto record = model->recordWithId(id))
      model->openEdit(*record);
  });
  if constexpr (requires { model->askDelete(*model->recordWithId(QUuid())); }) {
    QObject::connect(frame, &ListScreenFrame::deleteRequested, model, [model](const QUuid &id) {
      if (const auto record = model->recordWithId(id))
        model->askDelete(*record);
    });
    QObject::connect(frame, &ListScreenFrame::archiveConfirmed, model, &Model::confirmDelete);
    QObject::connect(frame, &ListScreenFrame::archiveCancelled, model, &Model::cancelDelete);
  }
  QObject::connect(sheets, &SheetPresenter::closed, model, &Model::sheetClosed);
}

// Shows the state every list screen model has: its search, whether it
// loads, and its last failure.
template <class Model> void showListState(ListScreenFrame *frame, const Model &model) {
  if constexpr (requires { model.searchText(); })
    frame->setSearchText(model.searchText());
  frame->setLoading(model.isLoading());
  frame->setError(model.errorMessage());
}

} // namespace varnel
