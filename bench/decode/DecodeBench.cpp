// Decoding a large visit-list reply into records, side by side with Node's
// JSON.parse on the same bytes. Prints both times and, last, "ratio ours/node".
//
//   decode_bench [--rows N] [--runs R] [--node PATH]

#include "backend/HeapTuning.h"
#include "model/AtendimentoExterno.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

using namespace varnel;

namespace {

const char *const kWords[] = {
    "animais",   "vacinação", "rebanho",    "pastagem",     "ordenha", "bezerros",   "nutrição",    "suplementação",
    "manejo",    "sanitário", "avaliação",  "produção",     "leite",   "reprodução", "inseminação", "prenhez",
    "curral",    "água",      "cocho",      "silagem",      "ração",   "mineral",    "vermífugo",   "aftosa",
    "brucelose", "técnico",   "orientação", "proprietário", "fazenda", "época",      "chuvas",      "seca"};

// Sixteen bytes from the seeded generator, so the same seed gives the same ids on every run.
QByteArray uuid(QRandomGenerator &rng) {
  QByteArray bytes(16, Qt::Uninitialized);
  for (int i = 0; i < 16; ++i)
    bytes[i] = static_cast<char>(rng.bounded(256));
  // Forces the version nibble of byte 6 to 4 and the top two bits of byte 8 to 10, which is the
  // RFC 4122 layout of a random UUID, before it is formatted without braces.
  bytes[6] = static_cast<char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<char>((bytes[8] & 0x3F) | 0x80);
  return QUuid::fromRfc4122(bytes).toByteArray(QUuid::WithoutBraces);
}

QByteArray timestamp(QRandomGenerator &rng, qint64 baseSecs) {
  // Goes back a random number of seconds below 2 × 365 × 86,400 = 63,072,000, so every timestamp
  // falls within about two years before the reference time.
  const qint64 secs = baseSecs - rng.bounded(2 * 365 * 86400);
  const QDateTime t = QDateTime::fromSecsSinceEpoch(secs, Qt::UTC);
  char buf[64];
  // Appends six digits of microseconds and a +00:00 offset, giving for example
  // "...T08:15:02.004217+00:00"; %06d zero-pads values under 100,000.
  std::snprintf(buf, sizeof buf, "%s.%06d+00:00",
                t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1().constData(),
                static_cast<int>(rng.bounded(1000000)));
  return buf;
}

QByteArray sentence(QRandomGenerator &rng, int minChars) {
  QByteArray out;
  // Adds whole words until the size in bytes reaches minChars, so the result can overshoot by one
  // word; about one word in twelve is followed by a period.
  while (out.size() < minChars) {
    if (!out.isEmpty())
      out += ' ';
    out += kWords[rng.bounded(static_cast<int>(std::size(kWords)))];
    if (rng.bounded(12) == 0)
      out += ".";
  }
  // Only the first byte goes through toupper, taken as an unsigned char.
  out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
  return out + ".";
}

QByteArray location(QRandomGenerator &rng) {
  // Longitude falls in (-54, -46] and latitude in (-26, -20].
  const double lon = -46.0 - rng.generateDouble() * 8, lat = -20.0 - rng.generateDouble() * 6;
  char buf[128];
  // Picks one of four forms with equal chance: a GeoJSON object, a quoted WKT string, a quoted hex
  // string, or null, so each row's decoding meets a mix of them.
  switch (rng.bounded(4)) {
  case 0:
    std::snprintf(buf, sizeof buf, R"({"type":"Point","coordinates":[%.6f,%.6f]})", lon, lat);
    break;
  case 1:
    std::snprintf(buf, sizeof buf, "\"POINT(%.6f %.6f)\"", lon, lat);
    break;
  case 2:
    // This case takes neither lon nor lat, so its text is the same in every row.
    std::snprintf(buf, sizeof buf, R"("0101000020E6100000%016llX%016llX")", 0x4047000000000000ULL,
                  0xC037000000000000ULL);
    break;
  default:
    return "null";
  }
  return buf;
}

QByteArray generate(int rows) {
  // A fixed seed makes the body byte for byte the same on every run, so separate runs time the
  // same input.
  QRandomGenerator rng(20251211);
  const qint64 now = QDateTime(QDate(2026, 12, 1), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
  // Ids come from small pools (12, 400 and 10 entries), so many rows repeat the same values.
  std::vector<QByteArray> responsaveis, clientes, catalog;
  for (int i = 0; i < 12; ++i)
    responsaveis.push_back(uuid(rng));
  for (int i = 0; i < 400; ++i)
    clientes.push_back(uuid(rng));
  for (int i = 0; i < 10; ++i)
    catalog.push_back(uuid(rng));

  QByteArray out;
  // About 1,100 bytes are reserved per row, so appending rarely reallocates; 100,000 rows reserve
  // about 110 MB.
  out.reserve(static_cast<qsizetype>(rows) * 1100);
  out += '[';
  for (int i = 0; i < rows; ++i) {
    if (i)
      out += ',';
    const QByteArray visit = timestamp(rng, now);
    // Two of the three values of bounded(3) count as finished, so about two thirds of the rows
    // carry a report date, a finishing time and a second location.
    const bool finished = rng.bounded(3) != 0;
    out += R"({"id":")" + uuid(rng) + R"(","cliente_id":")" + clientes[rng.bounded(400)] + R"(","responsavel_id":")" +
           responsaveis[rng.bounded(12)] + R"(","data_visita":")" + visit + '"';
    if (finished) {
      out += R"(,"data_relatorio":")" + visit + '"';
      out += R"(,"datahorafinalizandoatendimento":")" + timestamp(rng, now) + '"';
    } else {
      // An unfinished row has a null report date and no finishing time or second location.
      out += R"(,"data_relatorio":null)";
    }
    out += R"(,"objetivo_id":")" + catalog[rng.bounded(10)] + '"';
    // About one row in five gets the free-text objective.
    if (rng.bounded(5) == 0)
      out += R"(,"objetivo_outros":")" + sentence(rng, 30) + '"';
    out += R"(,"classificacao_id":")" + catalog[rng.bounded(10)] + '"';
    out += R"(,"relatorio":")" + sentence(rng, 200 + rng.bounded(300)) + '"';
    out += R"(,"participantes":"João da Silva, Maria Conceição, Antônio Pereira")";
    out += R"(,"localizacao":)" + location(rng);
    if (finished)
      out += R"(,"geofinalizado":)" + location(rng);
    // With images = 2, imagem_1_path and imagem_2_path hold paths and imagem_3_path and
    // imagem_4_path are null; the observations field appears only when images is at least 1.
    const int images = rng.bounded(5);
    for (int k = 1; k <= 4; ++k) {
      if (k <= images)
        out += ",\"imagem_" + QByteArray::number(k) + "_path\":\"atendimentos/" + QByteArray::number(i) + "/foto" +
               QByteArray::number(k) + ".jpg\"";
      else
        out += ",\"imagem_" + QByteArray::number(k) + "_path\":null";
    }
    if (images)
      out += R"(,"imagens_observacoes":")" + sentence(rng, 60) + '"';
    out += R"(,"created_at":")" + visit + R"(","updated_at":")" + timestamp(rng, now) + R"(","deleted_at":null})";
  }
  out += ']';
  return out;
}

// Page faults so far: the first touch of memory the heap has not used yet
// costs one each, which is what a first run pays and a warm one does not.
long minorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Sorts a copy; index size / 2 is the middle for odd sizes and the upper middle for even ones, so
// 5 runs give the third fastest.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  // The same heap settings as the program itself.
  tuneHeapForLargeReplies();
  int rows = 100000, runs = 5;
  QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
  const QStringList args = app.arguments();
  // A flag is read only when a value follows it; unknown arguments are skipped, and --runs is
  // raised to at least 1.
  for (int i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == QLatin1String("--rows"))
      rows = args[++i].toInt();
    else if (args[i] == QLatin1String("--runs"))
      runs = std::max(1, args[++i].toInt());
    else if (args[i] == QLatin1String("--node"))
      node = args[++i];
  }

  // First the way the program reads a long list: replies of 1,000 rows, each
  // decoded as it arrives, the records joined into one list. This runs first
  // so its first run meets a fresh heap, as a fresh program does.
  {
    // The page size is capped by rows, so with fewer than 1,000 rows one reply of that size is
    // decoded per run.
    const int pageRows = std::min(rows, 1000);
    const QByteArray page = generate(pageRows);
    std::vector<double> paged;
    std::vector<long> faults;
    for (int r = 0; r < runs; ++r) {
      const long faultsBefore = minorFaults();
      QElapsedTimer timer;
      timer.start();
      QList<AtendimentoExterno> all;
      all.reserve(rows);
      // The same page is decoded repeatedly: 100,000 rows mean 100 decodes of the 1,000-row page.
      // Reserving rows up front keeps the list's growth out of the timing.
      for (int done = 0; done < rows; done += pageRows)
        all.append(wire::decodeList<AtendimentoExterno>(page));
      paged.push_back(timer.nsecsElapsed() / 1e6);
      // Counting minor faults around each run shows what the first run pays for fresh memory and
      // how much later runs reuse.
      faults.push_back(minorFaults() - faultsBefore);
    }
    std::printf("ours, in replies of %d rows: first run %.1f ms (%ld page faults), %.1f ms (median of %d, %ld page "
                "faults in the last)\n",
                pageRows, paged.front(), faults.front(), median(paged), runs, faults.back());
  }

  QByteArray body = generate(rows);
  std::printf("rows %d, %.1f MB of JSON\n", rows, body.size() / 1e6);

  std::vector<double> ours;
  std::vector<long> faults;
  qsizetype decoded = 0;
  for (int r = 0; r < runs; ++r) {
    const long faultsBefore = minorFaults();
    QElapsedTimer timer;
    timer.start();
    const QList<AtendimentoExterno> visits = wire::decodeList<AtendimentoExterno>(body);
    ours.push_back(timer.nsecsElapsed() / 1e6);
    faults.push_back(minorFaults() - faultsBefore);
    // Only the last run's count is kept and checked; a mismatch exits with 1 before any comparison
    // with Node.
    decoded = visits.size();
  }
  if (decoded != rows) {
    std::fprintf(stderr, "decoded %lld rows, expected %d\n", static_cast<long long>(decoded), rows);
    return 1;
  }
  const double oursMs = median(ours);
  std::printf("ours: first run %.1f ms (%ld page faults), %.1f ms (median of %d, %ld page faults in the last)\n",
              ours.front(), faults.front(), oursMs, runs, faults.back());

  // Without node the benchmark still prints its own times but exits with 1.
  if (node.isEmpty()) {
    std::fprintf(stderr, "node not found: no comparison\n");
    return 1;
  }
  // The file lives in a temporary directory, removed with its contents when dir goes out of scope
  // at the end of main.
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("visits.json"));
  {
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(body) != body.size()) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
      return 1;
    }
  }
  // %1 and %2 become runs and rows; the script parses the file runs times, exits with 2 if the
  // array length differs from rows, and prints the first time and the median at index floor(n /
  // 2), as median() picks it here.
  const QString script =
      QStringLiteral(
          "const fs=require('fs');const s=fs.readFileSync(process.argv[1],'utf8');const t=[];"
          "for(let i=0;i<%1;i++){const a=process.hrtime.bigint();const v=JSON.parse(s);"
          "const b=process.hrtime.bigint();if(v.length!==%2)process.exit(2);t.push(Number(b-a)/1e6);}"
          "const first=t[0];t.sort((x,y)=>x-y);console.log(first.toFixed(1)+' '+t[Math.floor(t.length/2)].toFixed(1));")
          .arg(runs)
          .arg(rows);
  QProcess process;
  process.start(node, {QStringLiteral("-e"), script, file});
  // Waits up to 600,000 ms; a timeout or a nonzero exit code both end the program with 1.
  if (!process.waitForFinished(600000) || process.exitCode() != 0) {
    std::fprintf(stderr, "node failed: %s\n", process.readAllStandardError().constData());
    return 1;
  }
  const QList<QByteArray> nodeTimes = process.readAllStandardOutput().trimmed().split(' ');
  if (nodeTimes.size() != 2) {
    std::fprintf(stderr, "unexpected output from node\n");
    return 1;
  }
  const double nodeMs = nodeTimes[1].toDouble();
  std::printf("node JSON.parse: first run %.1f ms, %.1f ms (median of %d)\n", nodeTimes[0].toDouble(), nodeMs, runs);
  // Median against median: 120 ms against 80 ms prints 1.500, so values above 1 mean our decoding
  // is slower than JSON.parse.
  std::printf("ratio %.3f\n", oursMs / nodeMs);
  return 0;
}
