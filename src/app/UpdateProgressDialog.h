#pragma once
// The download of an update: a progress bar and "Cancelar", window-modal
// over the main window. It only shows the flow's progress and stage.

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace varnel {

class UpdateInstallFlow;

class UpdateProgressDialog : public QDialog {
  Q_OBJECT
public:
  UpdateProgressDialog(UpdateInstallFlow &flow, const QString &version, QWidget *parent = nullptr);

  QPushButton *cancelButton() const { return m_cancel; }
  QProgressBar *progressBar() const { return m_bar; }

protected:
  // Escape and the window's close button cancel the download, as "Cancelar" does.
  void reject() override;

private:
  void showProgress(qint64 received, qint64 total);
  void showStage();

  UpdateInstallFlow &m_flow;
  QLabel *m_text;
  QProgressBar *m_bar;
  QPushButton *m_cancel;
};

} // namespace varnel
