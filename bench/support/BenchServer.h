#pragma once
// The local back-end for a benchmark: started on a free port over a
// throwaway database, it prints its address, key and demo accounts, then
// serves until the benchmark closes its standard input.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

namespace varnel::bench {

struct Server {
  QString url;
  QString anonKey;
  QString email;
  QString password;
};

// Starts program with the given seed and extra arguments; nothing when it
// did not become ready within three minutes.
inline std::optional<Server> startServer(QProcess &process, const QString &program, const QString &seed,
                                         const QStringList &extra = {}) {
  process.setProgram(program);
  process.setArguments(QStringList{QStringLiteral("--ephemeral-db"), QStringLiteral("--template-cache"),
                                   QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--seed"), seed,
                                   QStringLiteral("--exit-on-stdin-eof")} +
                       extra);
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start();
  QByteArray out;
  while (!out.contains("READY\n")) {
    if (!process.waitForReadyRead(180000))
      return std::nullopt;
    out += process.readAllStandardOutput();
  }
  Server server;
  for (const QByteArray &line : out.split('\n')) {
    const qsizetype eq = line.indexOf('=');
    const QByteArray key = line.left(eq);
    const QString value = QString::fromUtf8(line.mid(eq + 1));
    if (key == "URL")
      server.url = value;
    else if (key == "ANON_KEY")
      server.anonKey = value;
    else if (key == "ADMIN_EMAIL")
      server.email = value;
    else if (key == "ADMIN_PASSWORD")
      server.password = value;
  }
  return server;
}

} // namespace varnel::bench
