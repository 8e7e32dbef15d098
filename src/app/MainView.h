#pragma once
// The signed-in shell: the header bar with the section buttons and "Sair",
// a divider, and the selected section's screen.

#include "app/MainTab.h"

#include <QPointer>
#include <QWidget>

#include <map>

class QPushButton;
class QVBoxLayout;

namespace varnel {

class MainViewModel;
class SessionRenewalSheet;
class SessionStore;

class MainView : public QWidget {
  Q_OBJECT
public:
  explicit MainView(SessionStore &sessionStore, QWidget *parent = nullptr);

  MainViewModel &model() { return *m_model; }
  QPushButton *tabButton(MainTab tab) const { return m_tabButtons.at(tab); }
  QPushButton *signOutButton() const { return m_signOut; }
  QWidget *currentScreen() const { return m_screen; }
  // The sign-in sheet over the shell while the ended session is renewed.
  SessionRenewalSheet *sessionRenewal() const;

  static constexpr QSize minimumShellSize{1180, 760};

private:
  void showSelectedSection();
  void renderTabButtons();
  void syncSessionRenewal();

  SessionStore &m_sessionStore;
  MainViewModel *m_model;
  std::map<MainTab, QPushButton *> m_tabButtons;
  QPushButton *m_signOut;
  QVBoxLayout *m_layout;
  QWidget *m_screen = nullptr;
  QPointer<SessionRenewalSheet> m_renewal;
};

} // namespace varnel
