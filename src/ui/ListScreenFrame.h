#pragma once
// The one frame of every list screen: a title bar (the title, room for extra
// actions such as a count, and the primary "new" action), the header row
// (search, "Atualizar", the prominent "new" button, room for more), the busy
// indicator and the red error line over any item view, and the archive
// confirmation. It gives the screen its keys: Ctrl+F searches, Ctrl+N asks
// for a new entry, F5 reloads, and on the focused row Return opens it and
// Delete asks to archive it; a screen may add keys of its own for the
// focused row. Row actions carry the record's id, read from the model's
// RecordIdRole when the action starts, never a row number.
//
//   auto *frame = new ListScreenFrame({title, "Buscar...", "Novo X"}, this);
//   frame->setContent(myView, ListScreenFrame::Open::OnClick);
//   frame->enableRowMenu();
//   connect(frame, &ListScreenFrame::firstShown, model, &Model::load);
//   connect(frame, &ListScreenFrame::openRequested, this, [](const QUuid &id) { ... });
//   ... and in render(): frame->setLoading(...), frame->setError(...),
//   frame->syncArchiveConfirmation(...)

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <QKeySequence>

#include <functional>
#include <optional>

class QAbstractItemView;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace varnel {

class BusySpinner;
class ConfirmationDialog;
class MessageLine;

class ListScreenFrame : public QWidget {
  Q_OBJECT
public:
  struct Texts {
    QString title;
    QString searchPlaceholder;
    QString newEntry;
  };
  // Which gesture on a row opens it (Return on the focused row always does).
  enum class Open { OnClick, OnDoubleClick };
  // Where the error line stands relative to the busy indicator.
  enum class ErrorLine { BelowBusy, AboveBusy };
  // What the archive confirmation says: its title, the screen's message and
  // the name of the record, on a line of its own.
  struct Confirmation {
    QString title;
    QString message;
    QString recordName;
  };

  explicit ListScreenFrame(const Texts &texts, QWidget *parent = nullptr);
  ~ListScreenFrame() override;

  // Places view under the header (once) and names it after the screen.
  void setContent(QAbstractItemView *view, Open open);
  // Gives every row the context menu "Editar", a separator and "Excluir";
  // Delete on the focused row asks for the archive too.
  void enableRowMenu();
  void setErrorLine(ErrorLine place);
  // Whether "Atualizar" (and F5) stay usable while a load runs; a new load
  // then starts and the newest one decides the list.
  void setRefreshWhileLoading(bool allowed);
  // A note right after the title (a count, say).
  void addTitleNote(QWidget *widget);
  // An extra action in the title bar, before the "new" button.
  void addTitleAction(QWidget *widget);
  // An extra action at the end of the header row.
  void addHeaderAction(QWidget *widget);
  // Puts bar where the search field stands, in place of the field; Ctrl+F
  // then focuses focusTarget.
  void replaceSearchBar(QWidget *bar, QWidget *focusTarget);
  // A divider line between the header row and what follows it.
  void showHeaderDivider();
  // keys on the focused row run action with the row's record.
  void addRowKey(const QKeySequence &keys, std::function<void(const QUuid &)> action);
  // Both "new" buttons and Ctrl+N; whyNot is shown as the buttons' tooltip
  // while they are disabled.
  void setNewEntryAllowed(bool allowed, const QString &whyNot = {});

  void setLoading(bool loading);
  // A line beside the busy indicator (how far the load has come, say).
  void setLoadingText(const QString &text);
  void setError(const std::optional<QString> &message);
  // A success line under the error line.
  void setNotice(const std::optional<QString> &message);
  void setSearchText(const QString &text);
  // Shows the confirmation while present, closes it when absent.
  void syncArchiveConfirmation(const std::optional<Confirmation> &confirmation);

signals:
  // The frame was shown for the first time: the screen loads.
  void firstShown();
  void searchEdited(const QString &text);
  void refreshRequested();
  void newRequested();
  void openRequested(const QUuid &id);
  void deleteRequested(const QUuid &id);
  void archiveConfirmed();
  void archiveCancelled();

protected:
  void showEvent(QShowEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  std::optional<QUuid> focusedRecord() const;
  void showRowMenu(const QPoint &at);
  // Tab goes through the title bar, the header row and the content, each
  // from the leading edge.
  void orderTabs();

  struct RowKey {
    QKeySequence keys;
    std::function<void(const QUuid &)> action;
  };

  QString m_title;
  QHBoxLayout *m_titleRow;
  QHBoxLayout *m_headerRow;
  QLineEdit *m_search; // none once a search bar replaces it
  QWidget *m_searchFocus;
  QPushButton *m_refresh;
  QPushButton *m_new;
  QPushButton *m_toolbarNew;
  QString m_newToolTip;
  QWidget *m_busyRow;
  BusySpinner *m_busy;
  QLabel *m_loadingText;
  QWidget *m_headerDivider;
  QWidget *m_errorRow;
  MessageLine *m_error;
  QWidget *m_noticeRow;
  MessageLine *m_notice;
  QList<RowKey> m_rowKeys;
  QVBoxLayout *m_layout;
  QAbstractItemView *m_view = nullptr;
  QPointer<ConfirmationDialog> m_confirmation;
  bool m_rowMenu = false;
  bool m_loading = false;
  bool m_refreshWhileLoading = false;
  bool m_shownOnce = false;
};

} // namespace varnel
