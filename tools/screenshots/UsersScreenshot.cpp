// Renders the user screens into PNGs against the configured back-end:
//
//   printf '%s\n%s\n%s\n%s\n' ADMIN_EMAIL ADMIN_PASSWORD CONSULTANT_EMAIL CONSULTANT_PASSWORD |
//     varnel-users-screenshot OUTPUT_DIR
//
// Writes usuarios-list.png (the administrator's list with a user selected),
// usuario-form-admin.png (the administrator editing another user, with the
// role buttons), usuario-form-note.png (the consultant editing another user:
// the note under the password fields) and usuario-form-refused.png (the
// same, after trying to set that user's password).

#include "backend/SessionStore.h"
#include "backend/SupabaseManager.h"
#include "base/Tasks.h"
#include "ui/SheetPresenter.h"
#include "users/UsuarioSistemaFormView.h"
#include "users/UsuarioSistemaFormViewModel.h"
#include "users/UsuariosSistemaView.h"
#include "users/UsuariosSistemaViewModel.h"

#include <QApplication>
#include <QCoroTimer>
#include <QDir>
#include <QLineEdit>
#include <QTextStream>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>

using namespace varnel;
using namespace std::chrono_literals;

namespace {

// Credentials for one sign-in. The e-mail is trimmed when it is read, and the password is kept
// exactly as it appears on its line.
struct Account {
  QString email;
  QString password;
};

// Holds the output folder, both accounts and a running count of shots that failed. run() drives
// the two sign-ins in turn and turns that count into the exit status.
struct Shots {
  QDir out;
  Account administrator;
  Account consultant;
  int failures = 0;

  // Grabs the widget as it is painted now and writes NAME.png into out. Each written path goes to
  // standard output; each failed write goes to standard error and adds one to failures.
  void save(QWidget &widget, const QString &name) {
    const QString path = out.filePath(name + QStringLiteral(".png"));
    if (widget.grab().save(path)) {
      std::fprintf(stdout, "%s\n", qPrintable(path));
    } else {
      std::fprintf(stderr, "varnel-users-screenshot: could not write %s\n", qPrintable(path));
      ++failures;
    }
  }

  // Polls condition every 50 ms, so the default 10 s limit allows 200 checks and then one last
  // check whose result is returned. It returns true as soon as a check passes.
  static QCoro::Task<bool> waitFor(std::function<bool()> condition, std::chrono::milliseconds limit = 10s) {
    for (auto waited = 0ms; waited < limit; waited += 50ms) {
      if (condition())
        co_return true;
      co_await QCoro::sleepFor(50ms);
    }
    co_return condition();
  }

  // A window with the list screen signed in as account, once it has loaded.
  QCoro::Task<UsuariosSistemaView *> showList(SessionStore *store, QWidget *window, Account account) {
    co_await store->signIn(account.email, account.password);
    auto *screen = new UsuariosSistemaView(*store, window);
    window->layout()->addWidget(screen);
    window->show();
    // Waits until the model has finished loading and holds at least one user, so another() has
    // rows to choose from. The pause after it lets pending events run before anything is grabbed.
    co_await waitFor([screen] { return !screen->model().isLoading() && !screen->model().usuarios().isEmpty(); });
    co_await QCoro::sleepFor(300ms);
    co_return screen;
  }

  // The first user other than the signed-in one whose stored role reads as
  // wanted (any other when none does).
  static std::optional<Profile> another(const UsuariosSistemaViewModel &model, bool administrator) {
    // With rows [signed-in, administrator A, consultant C] and administrator false, C is returned.
    // With [signed-in, administrator A], A comes back as the fallback. A list holding only the
    // signed-in user gives nullopt, and a missing role is read as an empty string.
    std::optional<Profile> fallback;
    for (const Profile &profile : model.usuarios()) {
      if (profile.userId == model.signedInUserId())
        continue;
      if (UsuarioSistemaRepository::isAdministratorRole(profile.role.value_or(QString())) == administrator)
        return profile;
      if (!fallback)
        fallback = profile;
    }
    return fallback;
  }

  QCoro::Task<UsuarioSistemaFormView *> openForm(UsuariosSistemaView *screen, Profile profile) {
    // The edit is opened through the model, and the form appears as the presenter's sheet. The
    // cast yields null if that sheet is not a UsuarioSistemaFormView, and callers test for that
    // before saving.
    screen->model().openEdit(profile);
    co_await waitFor([screen] { return screen->sheets()->sheet() && screen->sheets()->sheet()->isVisible(); });
    co_await QCoro::sleepFor(300ms);
    co_return qobject_cast<UsuarioSistemaFormView *>(screen->sheets()->sheet());
  }

  QCoro::Task<int> run(SessionStore *store) {
    // The window lives on the coroutine frame, so it outlives both list screens that are deleted
    // inside run().
    QWidget window;
    window.setWindowTitle(QStringLiteral("Usuários"));
    window.resize(1180, 720);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(12, 8, 12, 12);

    UsuariosSistemaView *screen = co_await showList(store, &window, administrator);
    // A non-administrator row is selected before the first save, so the list shot shows a
    // selection.
    if (std::optional<Profile> consultantRow = another(screen->model(), false)) {
      screen->model().select(consultantRow->userId);
      co_await QCoro::sleepFor(200ms);
    }
    save(window, QStringLiteral("usuarios-list"));
    if (std::optional<Profile> other = another(screen->model(), false)) {
      if (UsuarioSistemaFormView *form = co_await openForm(screen, *other)) {
        save(*form, QStringLiteral("usuario-form-admin"));
        form->reject();
      }
    }
    // The screen is deleted only after the form's sheet is gone and the model is idle, and before
    // sign-out, so the consultant's list is built in a new session.
    co_await waitFor([screen] { return !screen->sheets()->sheet() && !screen->model().isLoading(); });
    delete screen;
    co_await store->signOut();

    screen = co_await showList(store, &window, consultant);
    if (std::optional<Profile> admin = another(screen->model(), true)) {
      if (UsuarioSistemaFormView *form = co_await openForm(screen, *admin)) {
        save(*form, QStringLiteral("usuario-form-note"));
        // The text goes both into the visible fields and into the model, because the shot shows
        // the fields while saveUser() works from the model's values.
        for (QLineEdit *field : {form->senhaField(), form->confirmarSenhaField()})
          field->setText(QStringLiteral("nova-senha"));
        form->model().setSenha(QStringLiteral("nova-senha"));
        form->model().setConfirmarSenha(QStringLiteral("nova-senha"));
        form->model().saveUser();
        // The pause lets the save run before the form is grabbed again.
        co_await QCoro::sleepFor(200ms);
        save(*form, QStringLiteral("usuario-form-refused"));
        form->reject();
      }
    } else {
      // Without a second user the note and refused shots can't be made, so this counts as a
      // failure.
      std::fprintf(stderr, "varnel-users-screenshot: no other user to edit\n");
      ++failures;
    }
    co_await waitFor([screen] { return !screen->sheets()->sheet() && !screen->model().isLoading(); });
    delete screen;
    co_await store->signOut();
    // Returns 0 when every shot was written and 1 otherwise.
    co_return failures == 0 ? 0 : 1;
  }
};

} // namespace

int main(int argc, char *argv[]) {
  QApplication application(argc, argv);
  // Exit status 2 marks a usage or output-folder error; 1 marks a failed run.
  if (argc != 2) {
    std::fprintf(stderr, "usage: printf '%%s\\n%%s\\n%%s\\n%%s\\n' ADMIN_EMAIL ADMIN_PASSWORD CONSULTANT_EMAIL "
                         "CONSULTANT_PASSWORD | varnel-users-screenshot OUTPUT_DIR\n");
    return 2;
  }
  QDir out(QString::fromLocal8Bit(argv[1]));
  // mkpath(".") creates the output folder along with any missing parents, and succeeds when the
  // folder already exists.
  if (!out.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "varnel-users-screenshot: cannot create %s\n", argv[1]);
    return 2;
  }
  QTextStream input(stdin);
  // Lines are read in this order: administrator e-mail, administrator password, consultant e-mail,
  // consultant password.
  Shots shots{out, {}, {}};
  shots.administrator.email = input.readLine().trimmed();
  shots.administrator.password = input.readLine();
  shots.consultant.email = input.readLine().trimmed();
  shots.consultant.password = input.readLine();
  // Only the e-mails are checked; an empty password line is passed on to sign-in as it is.
  if (shots.administrator.email.isEmpty() || shots.consultant.email.isEmpty()) {
    std::fprintf(stderr, "varnel-users-screenshot: expected two e-mails and passwords on standard input\n");
    return 2;
  }

  SessionStore store(SupabaseManager::shared().client());
  // Stays 1 unless the task finishes and reports a result, so the failure callback or any other
  // exit from the loop yields 1.
  int status = 1;
  Tasks tasks(&application);
  // The event loop below runs the coroutine, and either callback ends that loop. main returns
  // status rather than the value of exec().
  tasks.run(
      shots.run(&store),
      [&status](int result) {
        status = result;
        QApplication::exit(result);
      },
      [](const QString &failure) {
        std::fprintf(stderr, "varnel-users-screenshot: %s\n", qPrintable(failure));
        QApplication::exit(1);
      });
  QApplication::exec();
  return status;
}
