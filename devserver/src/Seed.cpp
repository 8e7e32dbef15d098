/*
 * Fills the database with demo data. seedAccount creates or updates one sign-in user and gives it
 * profile and responsible rows, and storeDemoImages stores generated PNG images. seedScale, in one
 * transaction, bulk-inserts catalogs, responsibles, customers, a few images and a chosen number of
 * visits through set-based SQL built from fixed word lists, then vacuums. The visits must come
 * last, because they pick their customer, responsible, objective and classification ids from
 * arrays collected after those rows exist.
 */
#include "Seed.h"

#include "Png.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>

namespace devserver {

void seedAccount(Connection &c, Account &a) {
  auto r = c.exec("select id from auth.users where lower(email) = lower($1)", {a.email});
  if (r.rows() == 0) {
    r = c.exec("select auth.create_user($1, $2, jsonb_build_object('nome', $3::text, 'role', $4::text))",
               {a.email, a.password, a.nome, a.role});
  } else {
    c.exec("update auth.users set encrypted_password = crypt($2, gen_salt('bf')), "
           "email_confirmed_at = coalesce(email_confirmed_at, now()) where id = $1::uuid",
           {r.text(0, 0), a.password});
  }
  a.id = r.text(0, 0);
  c.exec("insert into public.profiles (user_id, nome, email, role) values ($1::uuid, $2, $3, $4) "
         "on conflict (user_id) do nothing",
         {a.id, a.nome, a.email, a.role});
  c.exec("insert into public.responsavel_pelo_atendimento (id, nome, email, role) values ($1::uuid, $2, $3, $4) "
         "on conflict (id) do nothing",
         {a.id, a.nome, a.email, a.role});
}

namespace {

// cepPrefix begins the postal codes made for customers in the city; lat and lon place the visit
// points.
struct City {
  const char *name;
  const char *uf;
  const char *cepPrefix;
  double lat;
  double lon;
};

// The customer insert picks a city by i % 10, so this array and that number must change together.
const City kCities[] = {
    {"Uberaba", "MG", "380", -19.7472, -47.9381},        {"Uberlândia", "MG", "384", -18.9186, -48.2772},
    {"Ribeirão Preto", "SP", "140", -21.1775, -47.8103}, {"Goiânia", "GO", "740", -16.6869, -49.2648},
    {"Rio Verde", "GO", "759", -17.7923, -50.9192},      {"Londrina", "PR", "860", -23.3045, -51.1696},
    {"Chapecó", "SC", "898", -27.1004, -52.6152},        {"Campo Grande", "MS", "790", -20.4697, -54.6201},
    {"Rondonópolis", "MT", "787", -16.4673, -54.6372},   {"Passo Fundo", "RS", "990", -28.2576, -52.4091},
};

// The SQL below indexes kFirst and kLast with % 20, so each must keep twenty entries.
const char *kFirst[] = {"Ana",    "João",      "Maria",  "José",     "Francisca", "Antônio",  "Luiza",
                        "Carlos", "Juliana",   "Paulo",  "Fernanda", "Marcos",    "Patrícia", "Rafael",
                        "Camila", "Sebastião", "Helena", "Ricardo",  "Beatriz",   "Geraldo"};
const char *kLast[] = {"Silva",   "Santos",   "Oliveira", "Souza",   "Rodrigues", "Ferreira", "Alves",
                       "Pereira", "Lima",     "Gomes",    "Costa",   "Ribeiro",   "Martins",  "Carvalho",
                       "Almeida", "Nogueira", "Teixeira", "Moreira", "Barbosa",   "Cardoso"};
// kFarm is indexed with % 12 and kKind with % 6.
const char *kFarm[] = {"Boa Esperança", "Santa Luzia", "São Sebastião", "Três Irmãos",  "Bela Vista",  "Água Limpa",
                       "Monte Alegre",  "Santa Rita",  "Recanto Verde", "Capão Bonito", "Sete Lagoas", "Pôr do Sol"};
const char *kKind[] = {"Fazenda", "Agropecuária", "Granja", "Sítio", "Laticínios", "Haras"};
// kStreet is indexed with % 8 and kBairro with % 6.
const char *kStreet[] = {"Rua das Palmeiras",    "Avenida Brasil",         "Rodovia BR-050, km", "Estrada Municipal",
                         "Rua Sete de Setembro", "Avenida Getúlio Vargas", "Rua Tiradentes",     "Rodovia MG-427, km"};
const char *kBairro[] = {"Centro", "Zona Rural", "Distrito Industrial", "Jardim América", "Vila Nova", "Santa Mônica"};

// Indexed with % 10 when reports are built.
const char *kReport[] = {
    "Avaliação geral do rebanho realizada. Animais em bom estado corporal, sem sinais clínicos relevantes.",
    "Revisado o calendário de vacinação. Recomendada a aplicação do reforço contra clostridioses em 30 dias.",
    "Identificados casos de mastite subclínica em quatro vacas. Orientado o teste da caneca diário e tratamento.",
    "Acompanhamento da estação de monta. Taxa de prenhez estimada em 78%, dentro da meta da propriedade.",
    "Orientações sobre manejo de pastagem e suplementação mineral no período seco.",
    "Verificado o protocolo de biosseguridade do galpão. Sugerida a troca do pedilúvio e controle de roedores.",
    "Apresentação da nova linha de produtos. Cliente interessado em orçamento para o próximo trimestre.",
    "Treinamento da equipe de ordenha sobre higiene de tetos e pré-dipping.",
    "Necropsia de dois leitões. Suspeita de colibacilose; amostras enviadas ao laboratório.",
    "Casqueamento preventivo em 12 animais e avaliação de claudicação no lote de produção.",
};
// Indexed with % 5.
const char *kNotes[] = {"Fotos do lote avaliado.", "Registro das instalações.", "Lesões observadas no exame clínico.",
                        "Estado da pastagem no piquete 3.", "Bebedouros após a limpeza."};

// Six decimals, for the POINT text that seedScale builds.
std::string fmtCoord(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6f", v);
  return buf;
}

// Draws a 96 by 72 RGB image: red rises with x, green with y, and blue alternates between two
// values in diagonal stripes 12 pixels wide. The base colours depend on seed, so different seeds
// give different images. Pixels are packed row by row, three bytes each, for encodePng.
std::string image(int seed) {
  const int w = 96, h = 72;
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 3);
  // Example: seed 7 gives r0 = 60 + 259 % 160 = 159, g0 = 80 + 371 % 140 = 171 and b0 = 40 + 497 %
  // 180 = 177.
  int r0 = 60 + (seed * 37) % 160, g0 = 80 + (seed * 53) % 140, b0 = 40 + (seed * 71) % 180;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      auto *p = &px[(static_cast<std::size_t>(y) * w + x) * 3];
      bool stripe = ((x + y + seed) / 12) % 2 == 0;
      p[0] = static_cast<std::uint8_t>((r0 + x) % 256);
      p[1] = static_cast<std::uint8_t>((g0 + y * 2) % 256);
      p[2] = static_cast<std::uint8_t>(stripe ? b0 : 255 - b0);
    }
  }
  return encodePng(w, h, px);
}

} // namespace

// Stores kDemoImages images named demo/imagem_01.png, demo/imagem_02.png and so on, each drawn
// with seed 7 times its number; on conflict do nothing leaves any row already there in place.
void storeDemoImages(Connection &c) {
  for (int k = 1; k <= kDemoImages; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "demo/imagem_%02d.png", k);
    c.exec("insert into storage.objects (bucket_id, name, mimetype, content) values "
           "('atendimento_imagem', $1, 'image/png', $2) on conflict do nothing",
           {std::string(name), Param::binary(image(k * 7))});
  }
}

namespace {

// A SQL array literal of texts: array['a', 'b'].
std::string sqlArray(const std::vector<std::string> &items) {
  // Each item goes in single quotes with every quote doubled, so O'Brien becomes 'O''Brien'; the
  // cast gives text[] even for an empty list.
  std::string out = "array[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    out += i ? ", '" : "'";
    for (char ch : items[i]) {
      out += ch;
      if (ch == '\'')
        out += '\'';
    }
    out += '\'';
  }
  return out + "]::text[]";
}

// Copies a fixed array of C strings into a vector, taking its size from the array type.
template <std::size_t N> std::vector<std::string> texts(const char *const (&items)[N]) {
  return std::vector<std::string>(std::begin(items), std::end(items));
}

} // namespace

// visits is the number of live visits; one more per hundred, at least one, is added as archived,
// so 5000 visits bring 50 archived ones.
void seedScale(Connection &c, const std::vector<Account> &accounts, int visits) {
  const int archivedVisits = std::max(1, visits / 100);
  // Customers with i above kCustomers are the kArchivedCustomers soft-deleted ten days back. The
  // responsible insert tops up to kResponsibles, making 40 minus the number of accounts. In the
  // customer insert a multiple of 3 is a person with an 11-digit cpf and any other i a company
  // with a cnpj, so i=4 is a company in the fifth city whose name ends in Ltda.
  constexpr int kCustomers = 5000, kArchivedCustomers = 50, kResponsibles = 40;
  std::vector<std::string> cityNames, cityUfs, cityCeps, points;
  for (const City &city : kCities) {
    cityNames.emplace_back(city.name);
    cityUfs.emplace_back(city.uf);
    cityCeps.emplace_back(city.cepPrefix);
    // Three points per city, each 0.05 east and 0.04 south of the previous one, thirty in all; the
    // visit insert indexes them with % 30.
    for (int k = 0; k < 3; ++k) {
      const double lon = city.lon + 0.05 * k, lat = city.lat - 0.04 * k;
      points.push_back("POINT(" + fmtCoord(lon) + " " + fmtCoord(lat) + ")");
    }
  }
  const std::string first = sqlArray(texts(kFirst)), last = sqlArray(texts(kLast)), farm = sqlArray(texts(kFarm)),
                    kind = sqlArray(texts(kKind)), street = sqlArray(texts(kStreet)), bairro = sqlArray(texts(kBairro)),
                    report = sqlArray(texts(kReport)), notes = sqlArray(texts(kNotes));
  auto n = [](int v) { return std::to_string(v); };

  // Everything below is one transaction, so the temporary id table is dropped at its commit.
  inTransaction(c, [&] {
    // The same rows on every start: random() follows the seed.
    c.exec("select setseed(0.3)");
    // Inserts each description and then one extra row, Arquivado, soft-deleted 30 days back, so
    // every catalog also holds a deleted entry.
    auto catalog = [&](const char *table, const std::vector<std::string> &items) {
      c.exec(std::string("insert into public.") + table + " (descricao) select d from unnest(" + sqlArray(items) +
             ") as d");
      c.exec(std::string("insert into public.") + table +
             " (descricao, deleted_at) values ('Arquivado', now() - interval '30 days')");
    };
    catalog("objetivo", {"Visita técnica", "Acompanhamento de rebanho", "Vacinação", "Venda de produtos", "Pós-venda",
                         "Treinamento de equipe", "Diagnóstico de problema sanitário", "Prospecção de cliente"});
    catalog("classificacao", {"Bovinos de corte", "Bovinos de leite", "Suínos", "Aves", "Equinos", "Ovinos e caprinos",
                              "Animais de companhia"});

    // Responsibles beyond the accounts: people without a sign-in of their own.
    c.exec("insert into public.responsavel_pelo_atendimento (id, nome, email, cidade, role) "
           "select gen_random_uuid(), f || ' ' || l || ' ' || l2, lower(unaccent(f || '.' || l)) || i || "
           "'@varnel.local', (" +
           sqlArray(cityNames) + ")[1 + i % " + n(static_cast<int>(cityNames.size())) +
           "], 'veterinario' from generate_series(1, " + n(kResponsibles - static_cast<int>(accounts.size())) +
           ") as i, lateral (select (" + first + ")[1 + (i * 7) % 20] as f, (" + last + ")[1 + (i * 3) % 20] as l, (" +
           last + ")[1 + (i * 11) % 20] as l2) as names");

    // Customers: two in three are companies; the rest are people.
    c.exec("insert into public.cliente (nome_razao, nome_fantasia, cpf, cnpj, endereco, bairro, cep, cidade, uf, "
           "telefone, whatsapp, email, codigo_externo, deleted_at) "
           "select case when company then k || ' ' || fa || case when i % 2 = 0 then ' Ltda' else ' EIRELI' end "
           "            else f || ' ' || l || ' ' || l2 end, "
           "       case when i % 7 = 0 then null when company then k || ' ' || fa else 'Sítio ' || fa end, "
           "       case when company then null else lpad((i * 7919 % 100000000000)::text, 11, '0') end, "
           "       case when company then lpad((i * 104729 % 100000000)::text, 8, '0') || '0001' || "
           "            lpad((i % 97)::text, 2, '0') end, "
           "       (" +
           street + ")[1 + i % 8] || ', ' || (10 + i % 1900), (" + bairro +
           ")[1 + i % 6], "
           "       (" +
           sqlArray(cityCeps) +
           ")[1 + city] || lpad((i % 100)::text, 2, '0') || '-' || "
           "            lpad((i % 1000)::text, 3, '0'), "
           "       (" +
           sqlArray(cityNames) + ")[1 + city], (" + sqlArray(cityUfs) +
           ")[1 + city], "
           "       '(34) 3' || lpad((i % 1000)::text, 3, '0') || '-' || lpad((i % 10000)::text, 4, '0'), "
           "       '(34) 9' || lpad((i % 10000)::text, 4, '0') || '-' || lpad(((i * 7) % 10000)::text, 4, '0'), "
           "       lower(unaccent(f || '.' || l)) || i || '@exemplo.com.br', "
           "       case when i % 2 = 0 then 'ERP-' || lpad(i::text, 5, '0') end, "
           "       case when i > " +
           n(kCustomers) +
           " then now() - interval '10 days' end "
           "from generate_series(1, " +
           n(kCustomers + kArchivedCustomers) +
           ") as i, "
           "lateral (select i % 3 <> 0 as company, i % 10 as city, (" +
           first + ")[1 + (i * 7) % 20] as f, (" + last + ")[1 + (i * 13) % 20] as l, (" + last +
           ")[1 + (i * 17) % 20] as l2, (" + farm + ")[1 + (i * 5) % 12] as fa, (" + kind +
           ")[1 + (i * 3) % 6] as k) as parts");

    // A few stored images for the visits that show some.
    for (int k = 0; k < 4; ++k)
      c.exec("insert into storage.objects (bucket_id, name, mimetype, content) values ('atendimento_imagem', $1, "
             "'image/png', $2) on conflict do nothing",
             {"escala/imagem_" + std::to_string(k + 1) + ".png", Param::binary(image(1000 + k))});

    // Live customers, all responsibles and live catalog rows are gathered into ordered arrays that
    // the visit insert indexes with i. Visit i is finished unless i is a multiple of 5, and a
    // finished visit gets v plus 2 hours and v plus 1 hour 40 in the next two columns. For i=100:
    // a midnight date 100 days back, unfinished, free-text objective instead of an id, images 1
    // and 2, and the second note.
    c.exec("create temporary table _seed_ids on commit drop as select "
           "(select array_agg(id order by nome_razao, id) from public.cliente where deleted_at is null) as clientes, "
           "(select array_agg(id order by nome, id) from public.responsavel_pelo_atendimento) as responsaveis, "
           "(select array_agg(id order by descricao) from public.objetivo where deleted_at is null) as objetivos, "
           "(select array_agg(id order by descricao) from public.classificacao where deleted_at is null) as "
           "classificacoes");
    // Visits over three years; one in ten at midnight exactly, so many share
    // their date and only the id orders them.
    c.exec("insert into public.atendimento_externo (user_id, cliente_id, responsavel_id, data_visita, data_relatorio, "
           "datahorafinalizandoatendimento, objetivo_id, objetivo_outros, classificacao_id, relatorio, participantes, "
           "localizacao, geofinalizado, imagem_1_path, imagem_2_path, imagem_3_path, imagem_4_path, "
           "imagens_observacoes, created_at, deleted_at) "
           "select r, s.clientes[1 + (i * 7) % array_length(s.clientes, 1)], r, v, "
           "       case when finished then v + interval '2 hours' end, "
           "       case when finished then v + interval '1 hour 40 minutes' end, "
           "       case when i % 10 <> 0 then s.objetivos[1 + i % array_length(s.objetivos, 1)] end, "
           "       case when i % 10 = 0 then 'Entrega de material técnico' end, "
           "       s.classificacoes[1 + i % array_length(s.classificacoes, 1)], "
           "       (" +
           report + ")[1 + i % 10] || ' ' || (" + report +
           ")[1 + (i / 10) % 10] || "
           "            case when i % 3 = 0 then E'\\n' || (" +
           report +
           ")[1 + (i / 7) % 10] else '' end, "
           "       (" +
           first + ")[1 + i % 20] || ' ' || (" + last +
           ")[1 + (i / 20) % 20] || "
           "            case when i % 2 = 0 then ', ' || (" +
           first + ")[1 + (i / 3) % 20] || ' ' || (" + last +
           ")[1 + (i / 5) % 20] else '' end, "
           "       case when i % 4 <> 3 then (" +
           sqlArray(points) +
           ")[1 + i % 30]::geography end, "
           "       case when finished and (i / 4) % 4 <> 3 then (" +
           sqlArray(points) +
           ")[1 + (i + 7) % 30]::geography end, "
           "       case when i % 50 = 0 then 'escala/imagem_1.png' end, "
           "       case when i % 100 = 0 then 'escala/imagem_2.png' end, "
           "       case when i % 200 = 0 then 'escala/imagem_3.png' end, "
           "       case when i % 400 = 0 then 'escala/imagem_4.png' end, "
           "       case when i % 100 = 0 then (" +
           notes +
           ")[1 + (i / 100) % 5] end, "
           "       v, case when i > " +
           n(visits) +
           " then now() - interval '5 days' end "
           "from generate_series(1, " +
           n(visits + archivedVisits) +
           ") as i, _seed_ids as s, "
           "lateral (select s.responsaveis[1 + (i * 11) % array_length(s.responsaveis, 1)] as r, "
           "         case when i % 10 = 0 then date_trunc('day', now()) - (i % 1095) * interval '1 day' "
           "              else now() - random() * interval '1095 days' end as v, "
           "         i % 5 <> 0 as finished) as w");
  });
  // Fresh statistics, and a visibility map that lets counts read the indexes alone.
  c.exec("vacuum analyze");
}

} // namespace devserver
