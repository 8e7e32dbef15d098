/*
 * Lays out a list screen's title bar, search header, busy row, error and notice lines, and then
 * the list view that setContent hands over. User actions leave as signals carrying record ids,
 * never row numbers. State comes back through setLoading, setError, setNotice, setSearchText and
 * syncArchiveConfirmation. enableRowMenu needs setContent first, and every call that adds to the
 * bars re-runs orderTabs.
 */
#include "ui/ListScreenFrame.h"

#include "ui/BusySpinner.h"
#include "ui/ButtonStyles.h"
#include "ui/ConfirmationDialog.h"
#include "ui/Icons.h"
#include "ui/ItemRoles.h"
#include "ui/MessageLine.h"

#include <QAbstractItemView>
#include <QFrame>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

namespace varnel {

ListScreenFrame::ListScreenFrame(const Texts &texts, QWidget *parent) : QWidget(parent), m_title(texts.title) {
  m_layout = new QVBoxLayout(this);
  m_layout->setContentsMargins(0, 0, 0, 0);
  // Widgets go in a fixed order: title bar, header, divider, busy row, error row, notice row, then
  // the view from setContent. setErrorLine counts on the busy row's place in it.
  m_layout->setSpacing(0);

  // The title bar: the screen's title, then its actions on the right.
  auto *titleBar = new QWidget(this);
  titleBar->setObjectName(QStringLiteral("titleBar"));
  m_titleRow = new QHBoxLayout(titleBar);
  m_titleRow->setContentsMargins(12, 4, 12, 0);
  auto *title = new QLabel(texts.title, titleBar);
  title->setObjectName(QStringLiteral("screenTitle"));
  QFont titleFont = title->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.45);
  titleFont.setBold(true);
  title->setFont(titleFont);
  m_titleRow->addWidget(title);
  m_titleRow->addStretch(1);
  m_toolbarNew = new QPushButton(themedIcon({QStringLiteral("list-add")}), texts.newEntry, titleBar);
  m_toolbarNew->setObjectName(QStringLiteral("toolbarNewEntry"));
  m_toolbarNew->setAutoDefault(false);
  m_toolbarNew->setFlat(true);
  m_titleRow->addWidget(m_toolbarNew);
  m_layout->addWidget(titleBar);

  // The header row: search, "Atualizar", the prominent "new" button.
  auto *header = new QWidget(this);
  header->setObjectName(QStringLiteral("listHeader"));
  m_headerRow = new QHBoxLayout(header);
  m_headerRow->setContentsMargins(12, 12, 12, 12);
  m_headerRow->setSpacing(8);
  m_search = new QLineEdit(header);
  m_search->setObjectName(QStringLiteral("search"));
  m_search->setPlaceholderText(texts.searchPlaceholder);
  m_search->setAccessibleName(texts.searchPlaceholder);
  m_search->setClearButtonEnabled(true);
  m_search->setMinimumHeight(28);
  // What the Find shortcut focuses; replaceSearchBar points it at the bar's own target.
  m_searchFocus = m_search;
  m_headerRow->addWidget(m_search, 1);
  m_refresh = new QPushButton(QStringLiteral("Atualizar"), header);
  m_refresh->setObjectName(QStringLiteral("refresh"));
  m_refresh->setAutoDefault(false);
  m_refresh->setToolTip(QStringLiteral("F5"));
  m_headerRow->addWidget(m_refresh);
  m_new =
      new QPushButton(themedIcon({QStringLiteral("list-add"), QStringLiteral("document-new")}), texts.newEntry, header);
  m_new->setObjectName(QStringLiteral("newEntry"));
  m_new->setAutoDefault(false);
  styleProminent(m_new);
  m_headerRow->addWidget(m_new);
  m_layout->addWidget(header);
  setNewEntryAllowed(true);
  auto *divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Sunken);
  divider->hide();
  m_headerDivider = divider;
  m_layout->addWidget(divider);

  // The busy indicator, centred, with an optional line beside it.
  m_busyRow = new QWidget(this);
  auto *busyLayout = new QHBoxLayout(m_busyRow);
  busyLayout->setContentsMargins(0, 0, 0, 8);
  busyLayout->setSpacing(8);
  m_busy = new BusySpinner(m_busyRow);
  m_busy->setObjectName(QStringLiteral("busy"));
  m_busy->setAccessibleName(QStringLiteral("Carregando"));
  m_loadingText = new QLabel(m_busyRow);
  m_loadingText->setObjectName(QStringLiteral("loadingText"));
  m_loadingText->setForegroundRole(QPalette::PlaceholderText);
  m_loadingText->hide();
  busyLayout->addStretch(1);
  busyLayout->addWidget(m_busy, 0, Qt::AlignVCenter);
  busyLayout->addWidget(m_loadingText, 0, Qt::AlignVCenter);
  busyLayout->addStretch(1);
  m_busyRow->hide();
  m_layout->addWidget(m_busyRow);

  m_errorRow = new QWidget(this);
  auto *errorLayout = new QHBoxLayout(m_errorRow);
  errorLayout->setContentsMargins(12, 0, 12, 8);
  m_error = new MessageLine(MessageLine::Tone::Error, m_errorRow);
  errorLayout->addWidget(m_error);
  m_errorRow->hide();
  m_layout->addWidget(m_errorRow);

  m_noticeRow = new QWidget(this);
  auto *noticeLayout = new QHBoxLayout(m_noticeRow);
  noticeLayout->setContentsMargins(12, 0, 12, 8);
  m_notice = new MessageLine(MessageLine::Tone::Success, m_noticeRow);
  m_notice->setObjectName(QStringLiteral("noticeLine"));
  noticeLayout->addWidget(m_notice);
  m_noticeRow->hide();
  m_layout->addWidget(m_noticeRow);

  // Orders the controls made so far; setContent and the add calls order them again.
  orderTabs();

  connect(m_search, &QLineEdit::textChanged, this, &ListScreenFrame::searchEdited);
  connect(m_refresh, &QPushButton::clicked, this, &ListScreenFrame::refreshRequested);
  connect(m_new, &QPushButton::clicked, this, &ListScreenFrame::newRequested);
  connect(m_toolbarNew, &QPushButton::clicked, this, &ListScreenFrame::newRequested);

  // Window-wide keys; a sheet over the window takes the keys while it is open.
  auto *find = new QShortcut(QKeySequence::Find, this);
  connect(find, &QShortcut::activated, this, [this] {
    m_searchFocus->setFocus(Qt::ShortcutFocusReason);
    if (auto *field = qobject_cast<QLineEdit *>(m_searchFocus))
      field->selectAll();
  });
  auto *create = new QShortcut(QKeySequence::New, this);
  connect(create, &QShortcut::activated, this, [this] {
    // The keys follow the buttons: a disabled "new", or a refresh disabled while loading, ignores
    // its shortcut too.
    if (m_new->isEnabled())
      emit newRequested();
  });
  auto *reload = new QShortcut(QKeySequence::Refresh, this);
  connect(reload, &QShortcut::activated, this, [this] {
    if (m_refresh->isEnabled())
      emit refreshRequested();
  });
}

// Deletes an archive question still open; once a closed dialog has deleted itself, the QPointer is
// null and the delete does nothing.
ListScreenFrame::~ListScreenFrame() {
  // The dialog belongs to the window, which outlives this screen.
  delete m_confirmation.data();
}

void ListScreenFrame::setContent(QAbstractItemView *view, Open open) {
  // One view per frame; a second call asserts in debug builds.
  Q_ASSERT(!m_view);
  m_view = view;
  view->setParent(this);
  view->setAccessibleName(m_title);
  m_layout->addWidget(view, 1);
  orderTabs();
  view->installEventFilter(this);
  auto openAt = [this](const QModelIndex &index) {
    // A row whose record id is a null QUuid opens nothing.
    const QUuid id = index.data(RecordIdRole).toUuid();
    if (!id.isNull())
      emit openRequested(id);
  };
  // Open::OnClick opens on a single click, any other value on a double click; Return opens either
  // way, through eventFilter.
  connect(view, open == Open::OnClick ? &QAbstractItemView::clicked : &QAbstractItemView::doubleClicked, this, openAt);
}

void ListScreenFrame::enableRowMenu() {
  Q_ASSERT(m_view);
  // Besides the menu, this flag lets the Delete key ask to delete the focused row.
  m_rowMenu = true;
  m_view->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m_view, &QWidget::customContextMenuRequested, this, &ListScreenFrame::showRowMenu);
}

void ListScreenFrame::showRowMenu(const QPoint &at) {
  const QModelIndex index = m_view->indexAt(at);
  // The record is fixed now: a reload while the menu is open moves rows, and
  // the actions must still act on the record that was under the pointer.
  const QUuid id = index.data(RecordIdRole).toUuid();
  // A click on empty space gives an invalid index whose data converts to a null id, so no menu
  // opens.
  if (id.isNull())
    return;
  // Makes the row current so it shows which record the menu will act on.
  m_view->setCurrentIndex(index);
  auto *menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("rowMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QAction *edit =
      menu->addAction(themedIcon({QStringLiteral("document-edit"), QStringLiteral("edit")}), QStringLiteral("Editar"));
  edit->setObjectName(QStringLiteral("editRow"));
  menu->addSeparator();
  QAction *remove = menu->addAction(themedIcon({QStringLiteral("edit-delete"), QStringLiteral("user-trash")}),
                                    QStringLiteral("Excluir"));
  remove->setObjectName(QStringLiteral("deleteRow"));
  styleDestructive(menu, remove);
  connect(edit, &QAction::triggered, this, [this, id] { emit openRequested(id); });
  connect(remove, &QAction::triggered, this, [this, id] { emit deleteRequested(id); });
  // The request's position is in viewport coordinates, so the viewport maps it to the screen.
  menu->popup(m_view->viewport()->mapToGlobal(at));
}

std::optional<QUuid> ListScreenFrame::focusedRecord() const {
  const QModelIndex current = m_view->currentIndex();
  // A current row that is not selected does not count; the key then falls through to the view.
  if (!current.isValid() || !m_view->selectionModel() || !m_view->selectionModel()->isSelected(current))
    return std::nullopt;
  const QUuid id = current.data(RecordIdRole).toUuid();
  if (id.isNull())
    return std::nullopt;
  return id;
}

void ListScreenFrame::addRowKey(const QKeySequence &keys, std::function<void(const QUuid &)> action) {
  // Matched against one pressed key combination with its modifiers, so a multi-key sequence never
  // matches; with duplicates, the first one added runs.
  m_rowKeys.push_back({keys, std::move(action)});
}

bool ListScreenFrame::eventFilter(QObject *watched, QEvent *event) {
  if (watched == m_view && event->type() == QEvent::KeyPress) {
    auto *key = static_cast<QKeyEvent *>(event);
    const bool open = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const bool remove = m_rowMenu && key->matches(QKeySequence::Delete);
    const QKeySequence pressed(key->keyCombination());
    const auto own = std::find_if(m_rowKeys.cbegin(), m_rowKeys.cend(),
                                  [&pressed](const RowKey &rowKey) { return rowKey.keys == pressed; });
    // Return and Enter win over Delete, and Delete wins over added row keys, so an added key bound
    // to one of them never runs. With no focused record, the key is not consumed.
    if (open || remove || own != m_rowKeys.cend()) {
      if (const std::optional<QUuid> id = focusedRecord()) {
        if (open)
          emit openRequested(*id);
        else if (remove)
          emit deleteRequested(*id);
        else
          own->action(*id);
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

void ListScreenFrame::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // Only the first show emits, which bindListScreen ties to the model's first load.
  if (!m_shownOnce) {
    m_shownOnce = true;
    emit firstShown();
  }
}

void ListScreenFrame::setErrorLine(ErrorLine place) {
  m_layout->removeWidget(m_errorRow);
  m_layout->removeWidget(m_noticeRow);
  const int busy = m_layout->indexOf(m_busyRow);
  // Example: title bar 0, header 1, divider 2, busy 3. With both lines removed, AboveBusy puts the
  // error row at 3 and the notice row at 4, pushing busy to 5. Otherwise they go to 4 and 5, still
  // ahead of the view.
  const int at = place == ErrorLine::AboveBusy ? busy : busy + 1;
  m_layout->insertWidget(at, m_errorRow);
  m_layout->insertWidget(at + 1, m_noticeRow);
}

void ListScreenFrame::setRefreshWhileLoading(bool allowed) {
  m_refreshWhileLoading = allowed;
  // Re-applies the last loading state so the refresh button follows the new setting at once.
  setLoading(m_loading);
}

void ListScreenFrame::addTitleNote(QWidget *widget) {
  // After the title and the notes before it, ahead of the stretch.
  int at = 1;
  while (at < m_titleRow->count() && m_titleRow->itemAt(at)->widget())
    ++at;
  m_titleRow->insertWidget(at, widget, 0, Qt::AlignVCenter);
  orderTabs();
}

void ListScreenFrame::addTitleAction(QWidget *widget) {
  // Each action lands after the ones added before, just left of the toolbar's "new" button.
  m_titleRow->insertWidget(m_titleRow->indexOf(m_toolbarNew), widget);
  orderTabs();
}

void ListScreenFrame::addHeaderAction(QWidget *widget) {
  m_headerRow->addWidget(widget);
  orderTabs();
}

void ListScreenFrame::replaceSearchBar(QWidget *bar, QWidget *focusTarget) {
  // The bar brings its own search: the frame's field goes.
  delete m_headerRow->replaceWidget(m_search, bar);
  delete m_search;
  m_search = nullptr;
  m_searchFocus = focusTarget;
  orderTabs();
}

void ListScreenFrame::showHeaderDivider() { m_headerDivider->show(); }

void ListScreenFrame::orderTabs() {
  // A widget of a row that is a bar of its own gives its controls in the
  // order they were made, which is the order they stand in.
  QList<QWidget *> stops;
  const auto take = [&stops](QWidget *widget) {
    // A focusable widget is one stop even if it has focusable children. Otherwise its outermost
    // focusable descendants are taken, and widgets inside those are left to them.
    if (widget->focusPolicy() & Qt::TabFocus) {
      stops << widget;
      return;
    }
    for (QWidget *inner : widget->findChildren<QWidget *>()) {
      if (!(inner->focusPolicy() & Qt::TabFocus))
        continue;
      bool nested = false;
      for (QWidget *p = inner->parentWidget(); p && p != widget; p = p->parentWidget())
        nested = nested || (p->focusPolicy() & Qt::TabFocus);
      if (!nested)
        stops << inner;
    }
  };
  // Title row first, then the header row, with the view last; the busy, error and notice rows are
  // not put in this chain.
  for (QHBoxLayout *row : {m_titleRow, m_headerRow})
    for (int i = 0; i < row->count(); ++i)
      if (QWidget *widget = row->itemAt(i)->widget())
        take(widget);
  if (m_view)
    stops << m_view;
  for (qsizetype i = 1; i < stops.size(); ++i)
    setTabOrder(stops.at(i - 1), stops.at(i));
}

void ListScreenFrame::setNewEntryAllowed(bool allowed, const QString &whyNot) {
  for (QPushButton *button : {m_new, m_toolbarNew}) {
    button->setEnabled(allowed);
    // While not allowed, the tooltip tells why instead of showing the shortcut.
    button->setToolTip(allowed ? QStringLiteral("Ctrl+N") : whyNot);
  }
}

void ListScreenFrame::setLoading(bool loading) {
  m_loading = loading;
  // m_loading is kept so setRefreshWhileLoading can reapply it.
  m_refresh->setEnabled(!loading || m_refreshWhileLoading);
  m_busyRow->setVisible(loading);
}

void ListScreenFrame::setLoadingText(const QString &text) {
  m_loadingText->setText(text);
  m_loadingText->setVisible(!text.isEmpty());
}

void ListScreenFrame::setError(const std::optional<QString> &message) {
  m_error->setMessage(message);
  // With no message the whole row hides, so its margins take no room.
  m_errorRow->setVisible(message.has_value());
}

void ListScreenFrame::setNotice(const std::optional<QString> &message) {
  m_notice->setMessage(message);
  m_noticeRow->setVisible(message.has_value());
}

// Does nothing once replaceSearchBar has removed the field.
void ListScreenFrame::setSearchText(const QString &text) {
  // Only when it differs, so the caret stays where the user is typing.
  if (m_search && m_search->text() != text)
    m_search->setText(text);
}

void ListScreenFrame::syncArchiveConfirmation(const std::optional<Confirmation> &confirmation) {
  // Acts only when a question appears or goes away; while one is open, a different confirmation
  // from the model does not replace it.
  if (confirmation.has_value() == static_cast<bool>(m_confirmation))
    return;
  if (!confirmation) {
    m_confirmation->close();
    return;
  }
  // The button always reads "Excluir"; the title, message and record name come from the model.
  auto *dialog = new ConfirmationDialog(confirmation->title, confirmation->message, QStringLiteral("Excluir"), this);
  dialog->setSubject(confirmation->recordName);
  m_confirmation = dialog;
  connect(dialog, &ConfirmationDialog::confirmed, this, [this] {
    // Cleared before the signal, so a model that drops its confirmation in the handler finds no
    // dialog left to close.
    m_confirmation = nullptr;
    emit archiveConfirmed();
  });
  connect(dialog, &ConfirmationDialog::cancelled, this, [this] {
    m_confirmation = nullptr;
    emit archiveCancelled();
  });
  dialog->open();
}

} // namespace varnel
