// The visit list at 100,000 visits over 5,000 customers and 40 responsibles:
// one keystroke of search (filter, the current sort, and the table model's
// layout change with a table showing it and a row selected), a change of
// sort column, and a load from the replies' bytes to the first rows painted.
// Beside each, the plain computation (filter and stable sort from scratch,
// QString::localeAwareCompare on every comparison), whose order the fast
// path must give exactly; the run fails when they differ.
//
//   visit_list_bench [--runs N]

#include "LoadedVisitList.h"
#include "NaiveVisitOrder.h"

#include "backend/BackendClient.h"
#include "visitlist/AtendimentoExternoListViewModel.h"
#include "visitlist/VisitListIndex.h"
#include "visitlist/VisitTableModel.h"
#include "visitlist/VisitTableView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace varnel;

namespace {

// Holds the generated visits, customers and responsibles; the screen's replies and the naive
// computation both read from this one copy.
struct Data {
  QList<AtendimentoExterno> itens;
  QList<Cliente> clientes;
  QList<ResponsavelPeloAtendimento> responsaveis;
};

// Builds a string of count random decimal digits. It is called with 11 for a cpf and 14 for a
// cnpj, and a count of zero gives an empty string.
QString digits(QRandomGenerator &random, int count) {
  QString out;
  for (int i = 0; i < count; ++i)
    out += QChar(u'0' + random.bounded(10));
  return out;
}

// The fixed seed repeats the same names, flags and time steps on every run. The ids come from
// QUuid::createUuid rather than from this generator, so they differ between runs.
Data generate() {
  QRandomGenerator random(20240505);
  const QStringList kinds{QStringLiteral("Fazenda"),
                          QStringLiteral("Sítio"),
                          QStringLiteral("Chácara"),
                          QStringLiteral("Granja"),
                          QStringLiteral("Haras"),
                          QStringLiteral("Estância"),
                          QStringLiteral("Clínica Veterinária"),
                          QStringLiteral("Agropecuária"),
                          QStringLiteral("Laticínios"),
                          QStringLiteral("Rancho")};
  // Accented names such as "Água Limpa" sort before "Boa Vista" under locale-aware comparison but
  // after it by code point, so the fast order must match the locale rather than raw character
  // values.
  const QStringList names{QStringLiteral("São José"),        QStringLiteral("Boa Vista"),
                          QStringLiteral("Santa Luzia"),     QStringLiteral("Três Irmãos"),
                          QStringLiteral("Água Limpa"),      QStringLiteral("Pôr do Sol"),
                          QStringLiteral("Ipê Amarelo"),     QStringLiteral("Bom Jesus"),
                          QStringLiteral("Conceição"),       QStringLiteral("Santo Antônio"),
                          QStringLiteral("Paraíso"),         QStringLiteral("Esperança"),
                          QStringLiteral("Ribeirão Preto"),  QStringLiteral("Córrego Fundo"),
                          QStringLiteral("Jatobá"),          QStringLiteral("Jequitibá"),
                          QStringLiteral("Araçá"),           QStringLiteral("Canaã"),
                          QStringLiteral("Guaíra"),          QStringLiteral("Itaúna"),
                          QStringLiteral("Piracicaba"),      QStringLiteral("Nossa Senhora Aparecida"),
                          QStringLiteral("Vale do Sossego"), QStringLiteral("Lagoa Dourada"),
                          QStringLiteral("Mãe d'Água"),      QStringLiteral("Cachoeira"),
                          QStringLiteral("Serra Azul"),      QStringLiteral("Campo Alegre"),
                          QStringLiteral("Bela Vista"),      QStringLiteral("Monte Alegre")};
  const QStringList firstNames{QStringLiteral("Ana Lúcia"), QStringLiteral("João"),    QStringLiteral("Mário"),
                               QStringLiteral("Beatriz"),   QStringLiteral("Gonçalo"), QStringLiteral("Luíza"),
                               QStringLiteral("Sérgio"),    QStringLiteral("Márcia")};
  const QStringList surnames{QStringLiteral("Souza"), QStringLiteral("Gonçalves"), QStringLiteral("Araújo"),
                             QStringLiteral("Conceição"), QStringLiteral("Simões")};

  Data data;
  for (int i = 0; i < 5000; ++i) {
    Cliente c;
    c.id = QUuid::createUuid();
    // One name is drawn and used for both the fantasia and the razão name, so a customer's two
    // names share it.
    const QString name = names.at(random.bounded(names.size()));
    // Gives names like "Fazenda São José", with " II" added one time in three.
    c.nomeFantasia = kinds.at(random.bounded(kinds.size())) + u' ' + name +
                     (random.bounded(3) == 0 ? QStringLiteral(" II") : QString());
    // About one customer in twenty has no fantasia name, so the filter and sort also meet empty
    // values.
    if (random.bounded(20) == 0)
      c.nomeFantasia.reset();
    // The index i makes every razão name unique, even when the drawn name repeats.
    c.nomeRazao = name + QStringLiteral(" Agropecuária ") + QString::number(i) +
                  (random.bounded(2) ? QStringLiteral(" Ltda") : QStringLiteral(" ME"));
    // Each customer gets exactly one document, a cpf or a cnpj, with even odds.
    if (random.bounded(2))
      c.cpf = digits(random, 11);
    else
      c.cnpj = digits(random, 14);
    data.clientes << c;
  }
  for (int i = 0; i < 40; ++i) {
    ResponsavelPeloAtendimento r;
    r.id = QUuid::createUuid();
    // Odd i takes "Dra. " and even i takes "Dr. ". The first name cycles through all 8, and the
    // surname moves on every 8 responsibles; for example, i = 9 gives "Dra. João Gonçalves".
    r.nome = (i % 2 ? QStringLiteral("Dra. ") : QStringLiteral("Dr. ")) + firstNames.at(i % firstNames.size()) + u' ' +
             surnames.at((i / firstNames.size()) % surnames.size());
    data.responsaveis << r;
  }
  // In UTC, as the REST decoding hands dates over.
  QDateTime when = QDateTime::currentDateTimeUtc();
  for (int i = 0; i < 100'000; ++i) {
    // bounded(900, 1800) returns 900 to 1799, so each visit is 15 to 30 minutes older than the one
    // before. The times strictly decrease, newest first.
    when = when.addSecs(-random.bounded(900, 1800)); // newest first, as loaded
    AtendimentoExterno v;
    v.id = QUuid::createUuid();
    // One visit in a hundred points to a customer id that no customer has, so its customer lookup
    // finds nothing.
    v.clienteId = random.bounded(100) == 0 ? QUuid::createUuid() : data.clientes.at(random.bounded(5000)).id;
    v.responsavelId = data.responsaveis.at(random.bounded(40)).id;
    v.dataVisita = when;
    // Seven visits in ten get a report date, from one hour to just under five days after the
    // visit.
    if (random.bounded(10) < 7)
      v.dataRelatorio = when.addSecs(random.bounded(3600, 86400 * 5));
    data.itens << v;
  }
  return data;
}

// The values are taken by copy, so the sort leaves the caller's vector unchanged. With an even
// count this returns the upper middle value (index 2 of 4), and with none it returns 0.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Converts nanoseconds to fractional milliseconds, keeping sub-millisecond keystroke times.
double msSince(const QElapsedTimer &timer) { return double(timer.nsecsElapsed()) / 1e6; }

// Set by a mismatch, a failed load or a null grab, and read once at the end to choose the exit
// code.
bool failed = false;

// Compares the two lists element by element. On a difference it prints only the two sizes and
// marks the run failed; the benchmark keeps going.
void checkSameOrder(const char *what, const QList<int> &fast, const QList<int> &naive) {
  if (fast != naive) {
    std::printf("ORDER MISMATCH in %s: fast %lld rows, naive %lld rows\n", what, static_cast<long long>(fast.size()),
                static_cast<long long>(naive.size()));
    failed = true;
  }
}

} // namespace

int main(int argc, char **argv) {
  // Uses the offscreen platform unless the caller chose one, so the widgets can be built and
  // grabbed without a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // The names sort as on a Brazilian desktop, whatever locale runs the benchmark.
  QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
  // Only "--runs N" is accepted. Any other argument, or "--runs" with no value, prints usage and
  // exits with 2. std::max keeps runs at least 1, so a non-numeric N (toInt gives 0) means one
  // run.
  int runs = 5;
  const QStringList args = app.arguments();
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
      runs = std::max(1, args[++i].toInt());
    else {
      std::fprintf(stderr, "usage: visit_list_bench [--runs N]\n");
      return 2;
    }
  }

  const Data data = generate();
  std::printf("data: %lld visits, %lld customers, %lld responsibles; locale %s\n",
              static_cast<long long>(data.itens.size()), static_cast<long long>(data.clientes.size()),
              static_cast<long long>(data.responsaveis.size()), qPrintable(QLocale().name()));
  // The screen loads through its own load(), answered at once from memory.
  BackendClient client(
      BackendConfig::make(QStringLiteral("http://127.0.0.1:1"), QStringLiteral("anon")),
      std::make_shared<test::ReplyingTransport>(test::visitListReplies(data.itens, data.clientes, data.responsaveis)));
  // A load counts only if it succeeds and yields all 100,000 visits. Otherwise the model's error
  // message, or an empty one, is printed and the run is marked failed.
  const auto loaded = [](AtendimentoExternoListViewModel &model) {
    if (!test::loadAndWait(model) || model.itens().size() != 100'000) {
      std::printf("LOAD FAILED: %s\n", qPrintable(model.errorMessage().value_or(QString())));
      failed = true;
    }
  };
  // Id lookups for the naive computation, built from the same generated data the replies carry.
  QHash<QUuid, Cliente> clientes;
  for (const Cliente &c : data.clientes)
    clientes.insert(c.id, c);
  QHash<QUuid, ResponsavelPeloAtendimento> responsaveis;
  for (const auto &r : data.responsaveis)
    responsaveis.insert(r.id, r);
  const QTimeZone zone = QTimeZone::systemTimeZone();

  // 1. From the replies' bytes (decoded, customers asked for by id) to the first rows painted.
  std::vector<double> loads;
  // Each run builds a new model, table model and view, so nothing from an earlier run is reused.
  // The timed span covers the load and grab(), which paints the table. front() reports the first
  // run on its own beside the median.
  for (int run = 0; run < runs; ++run) {
    AtendimentoExternoListViewModel model(client, {});
    VisitTableView table;
    VisitTableModel rows(model);
    table.setModel(&rows);
    // A fixed size keeps the number of painted rows the same in every run.
    table.resize(1600, 900);
    QElapsedTimer timer;
    timer.start();
    loaded(model);
    const QPixmap painted = table.grab();
    loads.push_back(msSince(timer));
    if (painted.isNull())
      failed = true;
  }
  std::printf("load from the replies to first rows painted: first %.1f ms, median %.1f ms (goal < 300 ms)\n",
              loads.front(), median(loads));

  // 2. Keystrokes: typing a search letter by letter under two sorts.
  const QString typed = QStringLiteral("fazenda são");
  // Each sort key gets its own model. toggleSort is called only when the key differs from the
  // model's current one.
  for (const VisitSortKey key : {VisitSortKey::Visita, VisitSortKey::Fantasia}) {
    AtendimentoExternoListViewModel model(client, {});
    VisitTableModel rows(model);
    loaded(model);
    if (key != model.sortKey())
      model.toggleSort(key);
    // The table follows every keystroke, its selected visit kept through them.
    VisitTableView table;
    table.setModel(&rows);
    table.resize(1600, 900);
    // A row is selected while the full search is applied, then the search is cleared, so the
    // typing below runs with a selection to keep.
    model.setSearchFantasia(typed);
    table.selectRow(0);
    model.setSearchFantasia(QString());
    std::vector<double> fast;
    std::vector<double> naive;
    for (int run = 0; run < runs; ++run) {
      // Each prefix of the 11-character text is one keystroke. The timed span covers setting the
      // search and reading the shown positions.
      for (qsizetype n = 1; n <= typed.size(); ++n) {
        const QString search = typed.left(n);
        QElapsedTimer timer;
        timer.start();
        model.setSearchFantasia(search);
        const QList<int> shown = model.shownPositions();
        fast.push_back(msSince(timer));
        // The naive check runs only in the first run, after keystrokes 1, 4, 8 and 11. The query
        // holds the current search, empty other fields, and the model's own sort key and
        // direction.
        if (run == 0 && (n == 1 || n == typed.size() || n % 4 == 0)) {
          timer.restart();
          const QList<int> plain = naiveFilteredSorted(data.itens, clientes, responsaveis,
                                                       {search, {}, {}, model.sortKey(), model.sortAscending()}, zone);
          naive.push_back(msSince(timer));
          checkSameOrder("keystroke", shown, plain);
        }
      }
      // Clearing the search between runs makes each run start typing over the full list.
      model.setSearchFantasia(QString());
    }
    // The divisor is kept at least 1e-6 so a zero median cannot divide by zero.
    std::printf("keystroke, sorted by %s: median %.2f ms, max %.2f ms over %zu keystrokes (goal < 16 ms); "
                "naive median %.1f ms; ratio naive/fast %.0fx\n",
                qPrintable(visitSortLabel(key)), median(fast), *std::max_element(fast.begin(), fast.end()), fast.size(),
                median(naive), median(naive) / std::max(median(fast), 1e-6));
  }

  // 3. Changing the sort column, each column's first time in a load.
  for (const VisitSortKey key : allVisitSortKeys) {
    if (key == VisitSortKey::Visita)
      continue; // the load's own order
    std::vector<double> fast;
    QList<int> shown;
    VisitQuery query;
    // A new model is built per run, so each timing is the column's first sort after a load.
    // shownPositions is read before the timer starts, so the initial order is not counted.
    for (int run = 0; run < runs; ++run) {
      AtendimentoExternoListViewModel model(client, {});
      VisitTableModel rows(model);
      loaded(model);
      (void)model.shownPositions();
      QElapsedTimer timer;
      timer.start();
      model.toggleSort(key);
      shown = model.shownPositions();
      fast.push_back(msSince(timer));
      // The query is taken from the model after the toggle, so the naive sort uses whatever
      // direction toggleSort chose.
      query = {QString(), {}, {}, model.sortKey(), model.sortAscending()};
    }
    QElapsedTimer timer;
    timer.start();
    // The naive order is computed once, after all runs, and compared with the last run's order.
    const QList<int> plain = naiveFilteredSorted(data.itens, clientes, responsaveis, query, zone);
    const double naive = msSince(timer);
    checkSameOrder("sort", shown, plain);
    std::printf("sort by %s: first %.1f ms, median %.1f ms (goal < 100 ms); naive %.1f ms; ratio %.0fx\n",
                qPrintable(visitSortLabel(key)), fast.front(), median(fast), naive,
                naive / std::max(median(fast), 1e-6));
  }

  // The exit code is 1 if any check failed and 0 otherwise.
  std::printf(failed ? "FAILED: the fast and the naive orders differ\n" : "orders: fast == naive in every case\n");
  return failed ? 1 : 0;
}
