/*
 * Shows an UpdateInstallFlow's download. The constructor subscribes to the flow's progress and
 * stage signals and draws the current values once, so a dialog opened mid-download starts right.
 * reject only forwards a cancel to the flow while it downloads; from the Installing stage on, the
 * button is disabled and Escape does nothing.
 */
#include "app/UpdateProgressDialog.h"

#include "platform/UpdateInstallFlow.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace varnel {

UpdateProgressDialog::UpdateProgressDialog(UpdateInstallFlow &flow, const QString &version, QWidget *parent)
    : QDialog(parent), m_flow(flow), m_text(new QLabel(this)), m_bar(new QProgressBar(this)),
      m_cancel(new QPushButton(QStringLiteral("Cancelar"), this)) {
  setObjectName(QStringLiteral("updateProgress"));
  setWindowTitle(QStringLiteral("Atualizando o Varnel"));
  // Without a parent there is no window to block, so the whole application is blocked instead.
  setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
  setMinimumWidth(420);
  auto *layout = new QVBoxLayout(this);
  auto *title = new QLabel(QStringLiteral("<b>Baixando o Varnel %1</b>").arg(version.toHtmlEscaped()), this);
  layout->addWidget(title);
  layout->addWidget(m_bar);
  layout->addWidget(m_text);
  auto *buttons = new QDialogButtonBox(this);
  buttons->addButton(m_cancel, QDialogButtonBox::RejectRole);
  layout->addWidget(buttons);
  m_bar->setAccessibleName(QStringLiteral("Progresso do download"));
  m_cancel->setAccessibleName(QStringLiteral("Cancelar o download"));
  connect(m_cancel, &QPushButton::clicked, this, &UpdateProgressDialog::reject);
  connect(&flow, &UpdateInstallFlow::progressChanged, this, &UpdateProgressDialog::showProgress);
  connect(&flow, &UpdateInstallFlow::stageChanged, this, &UpdateProgressDialog::showStage);
  showProgress(flow.received(), flow.total());
  showStage();
}

// QDialog::reject is not called, so the dialog itself stays open after a cancel.
void UpdateProgressDialog::reject() {
  // While the installer runs there is nothing left to cancel safely.
  if (m_flow.stage() == UpdateInstallFlow::Stage::Downloading)
    m_flow.cancel();
}

void UpdateProgressDialog::showProgress(qint64 received, qint64 total) {
  // QProgressBar counts in int: work in kilobytes.
  m_bar->setRange(0, static_cast<int>(std::max<qint64>(total / 1024, 1)));
  m_bar->setValue(static_cast<int>(std::min(received, total) / 1024));
  const QLocale locale(QLocale::Portuguese, QLocale::Brazil);
  m_text->setText(QStringLiteral("%1 de %2").arg(locale.formattedDataSize(received), locale.formattedDataSize(total)));
}

void UpdateProgressDialog::showStage() {
  if (m_flow.stage() == UpdateInstallFlow::Stage::Installing) {
    m_text->setText(QStringLiteral("Pacote conferido. Instalando…"));
    m_cancel->setEnabled(false);
  }
}

} // namespace varnel
