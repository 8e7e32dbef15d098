/*
 * Builds the dashboard screen inside a scroll area and mirrors DashboardViewModel into it: each
 * changed signal runs refresh(), which fills the cards, chart, spinner, error and empty note from
 * the model. Show and hide events drive loading through m_loadStarted, so a load starts on the
 * first show and again after a non-spontaneous hide; text colours follow palette changes.
 */
#include "dashboard/DashboardView.h"

#include "dashboard/AtendimentosResponsavelBarChart.h"
#include "dashboard/DashboardFigures.h"
#include "dashboard/DashboardStyle.h"
#include "dashboard/DashboardViewModel.h"
#include "dashboard/StatCard.h"

#include "ui/BusySpinner.h"
#include "ui/MessageLine.h"
#include <QEvent>
#include <QHBoxLayout>
#include <QHideEvent>

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace varnel {

using dashboard::TextStyle;

namespace {

// The chart section's translucent rounded card.
class MaterialPanel : public QWidget {
public:
  using QWidget::QWidget;

protected:
  // Paints the whole widget rect as one material card from the current palette; the child widgets
  // draw over it.
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    dashboard::paintMaterial(painter, QRectF(rect()), palette());
  }
};

// Changes only the WindowText role on a copy of the label's palette and sets it back, leaving the
// other roles as they were.
void setTextColor(QLabel *label, const QColor &color) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
}

} // namespace

DashboardView::DashboardView(BackendClient &client, QWidget *parent)
    : QWidget(parent), m_model(new DashboardViewModel(client, this)) {
  setObjectName(QStringLiteral("dashboardView"));
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto *scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  // The content is resized to the viewport's width, and with no horizontal bar it must fit that
  // width, scrolling only vertically.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setAccessibleName(QStringLiteral("Dashboard"));
  outer->addWidget(scroll);

  auto *content = new QWidget(scroll);
  // Both the content and the viewport stay unfilled so the background behind the scroll area shows
  // through around the cards and the panel.
  content->setAutoFillBackground(false);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setWidget(content);
  auto *layout = new QVBoxLayout(content);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(16);

  auto *title = new QLabel(QStringLiteral("Dashboard"), content);
  title->setObjectName(QStringLiteral("dashboardTitle"));
  title->setFont(dashboard::font(font(), TextStyle::Title));
  layout->addWidget(title);

  auto *cards = new QHBoxLayout;
  cards->setSpacing(12);
  m_atendimentosCard = new StatCard(QStringLiteral("Atendimentos"), content);
  m_atendimentosCard->setObjectName(QStringLiteral("atendimentosCard"));
  m_responsaveisCard = new StatCard(QStringLiteral("Responsáveis"), content);
  m_responsaveisCard->setObjectName(QStringLiteral("responsaveisCard"));
  cards->addWidget(m_atendimentosCard);
  cards->addWidget(m_responsaveisCard);
  cards->addStretch(1);
  layout->addLayout(cards);

  auto *section = new MaterialPanel(content);
  section->setObjectName(QStringLiteral("chartSection"));
  auto *sectionLayout = new QVBoxLayout(section);
  sectionLayout->setContentsMargins(14, 14, 14, 14);
  sectionLayout->setSpacing(14);
  auto *header = new QHBoxLayout;
  auto *heading = new QLabel(QStringLiteral("Atendimentos por Responsável"), section);
  heading->setObjectName(QStringLiteral("chartHeading"));
  heading->setFont(dashboard::font(font(), TextStyle::Headline));
  header->addWidget(heading);
  header->addStretch(1);
  m_spinner = new BusySpinner(section);
  m_spinner->setObjectName(QStringLiteral("dashboardBusy"));
  header->addWidget(m_spinner);
  sectionLayout->addLayout(header);

  m_error = new MessageLine(MessageLine::Tone::Error, section);
  m_error->setObjectName(QStringLiteral("dashboardError"));
  m_error->setFont(dashboard::font(font(), TextStyle::Callout));
  sectionLayout->addWidget(m_error);

  m_chart = new AtendimentosResponsavelBarChart(section);
  m_chart->setObjectName(QStringLiteral("dashboardChart"));
  sectionLayout->addWidget(m_chart);

  m_empty = new QLabel(QStringLiteral("Nenhum atendimento encontrado."), section);
  m_empty->setObjectName(QStringLiteral("dashboardEmpty"));
  m_empty->setAlignment(Qt::AlignCenter);
  m_empty->setMinimumHeight(260);
  m_empty->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  sectionLayout->addWidget(m_empty);

  layout->addWidget(section);
  layout->addStretch(1);

  // Connected before the first refresh(), which shows whatever state the model has before any load
  // starts.
  connect(m_model, &DashboardViewModel::changed, this, &DashboardView::refresh);
  applyTextColors();
  refresh();
}

void DashboardView::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  // Base handling runs first; on a palette change the empty note's grey is recomputed from the new
  // palette.
  if (event->type() == QEvent::PaletteChange)
    applyTextColors();
}

void DashboardView::applyTextColors() { setTextColor(m_empty, dashboard::secondaryColor(palette())); }

void DashboardView::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // Repeated show events, such as restoring a minimised window, start no second load while the
  // flag stays set.
  if (!m_loadStarted) {
    m_loadStarted = true;
    m_model->load();
  }
}

void DashboardView::hideEvent(QHideEvent *event) {
  QWidget::hideEvent(event);
  // A minimised window hides its widgets too (a spontaneous event); only the
  // screen being left or put away stops the load, and coming back loads the
  // figures anew.
  if (event->spontaneous())
    return;
  m_model->stop();
  // Clearing the flag makes the next show event call load() again.
  m_loadStarted = false;
}

void DashboardView::refresh() {
  const auto &stats = m_model->stats();
  // The second card counts the rows of stats, that is the distinct identifiers with visits, not
  // the length of the responsible list.
  m_atendimentosCard->setValue(dashboard::countText(m_model->total()));
  m_responsaveisCard->setValue(dashboard::countText(stats.size()));
  m_spinner->setVisible(m_model->isLoading());
  m_chart->setStats(stats);

  const auto &error = m_model->errorMessage();
  m_error->setMessage(error);
  // An error hides both chart and empty note; while loading with no rows the chart stays (empty)
  // instead of the note; after a load with no rows only the note shows.
  m_chart->setVisible(!error && (!stats.isEmpty() || m_model->isLoading()));
  m_empty->setVisible(!error && stats.isEmpty() && !m_model->isLoading());
}

} // namespace varnel
