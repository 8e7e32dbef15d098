// The table API under /rest/v1/{table}, answering as PostgREST does.
#include "RestParse.h"
#include "Service.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <set>

namespace devserver {

namespace {

// Options read from Prefer headers. return= defaults to minimal, so a write sends no body unless
// representation is asked for.
struct Prefer {
  std::string returning = "minimal";
  bool countExact = false;
};

// Splits every Prefer header on commas and drops spaces and tabs from each item, so "return =
// representation" reads as return=representation. A later return= item overrides an earlier one,
// any of the three count= forms sets countExact, and unknown items are skipped.
Prefer readPrefer(const httplib::Request &req) {
  Prefer p;
  for (std::size_t i = 0; i < req.get_header_value_count("Prefer"); ++i) {
    std::string v = req.get_header_value("Prefer", i);
    std::size_t start = 0;
    // The <= lets a trailing comma yield one last empty item, which matches nothing; the break
    // after the final segment ends the loop, and an empty header is read as a single empty item.
    while (start <= v.size()) {
      auto comma = v.find(',', start);
      std::string item = v.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      item.erase(std::remove_if(item.begin(), item.end(), [](char c) { return c == ' ' || c == '\t'; }), item.end());
      if (item.rfind("return=", 0) == 0)
        p.returning = item.substr(7);
      else if (item == "count=exact" || item == "count=planned" || item == "count=estimated")
        p.countExact = true; // an exact count is the best estimate there is
      if (comma == std::string::npos)
        break;
      start = comma + 1;
    }
  }
  return p;
}

// Accepts only a whole string of decimal digits that fits a long long and is not negative; "",
// "12a", "-1" and an overflowing value each give nullopt.
std::optional<long long> parseCount(const std::string &text) {
  long long v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < 0)
    return std::nullopt;
  return v;
}

// Maps a PostgreSQL SQLSTATE to an HTTP status. Exact codes are tested before their class
// prefixes, so 53400 gives 500 while any other 53 code gives 503, and 42P17 gives 500 although
// other 42 codes fall through to 400. A permission denial (42501) is 401 for an anonymous caller
// and 403 for anyone else.
int statusForSqlState(const std::string &state, bool anonymous) {
  auto starts = [&](const char *p) { return state.rfind(p, 0) == 0; };
  if (starts("08"))
    return 503;
  if (state == "23503" || state == "23505")
    return 409;
  if (state == "25006")
    return 405;
  if (state == "42501")
    return anonymous ? 401 : 403;
  if (state == "42P01" || state == "42883")
    return 404;
  if (state == "P0001")
    return 400;
  if (starts("0L") || starts("0P") || starts("28"))
    return 403;
  if (state == "53400")
    return 500;
  if (starts("53"))
    return 503;
  // Any code in these classes gives 500; a code matched nowhere in this function ends as 400.
  for (const char *p : {"09", "25", "2D", "38", "39", "3B", "40", "54", "55", "57", "58", "F0", "HV", "P0", "XX"}) {
    if (starts(p))
      return 500;
  }
  if (state == "42P17")
    return 500;
  return 400;
}

// An absent or empty string becomes JSON null, so error bodies carry null rather than "" for
// details and hint.
nlohmann::json nullable(const std::optional<std::string> &v) {
  return v && !v->empty() ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

// The body always has the four keys code, details, hint and message; a 401 also gets a
// WWW-Authenticate: Bearer header.
void sendRestError(httplib::Response &res, const RestError &e) {
  nlohmann::json body = {
      {"code", e.code}, {"details", nullable(e.details)}, {"hint", nullable(e.hint)}, {"message", e.message}};
  if (e.status == 401)
    res.set_header("WWW-Authenticate", "Bearer");
  sendJson(res, e.status, body);
}

Caller restCaller(const Context &ctx, const httplib::Request &req) {
  Bearer b = readBearer(ctx, req);
  nlohmann::json claims;
  if (b.present) {
    if (b.check.failure == JwtFailure::Expired)
      throw RestError(401, "PGRST303", "JWT expired");
    if (!b.check.ok())
      throw RestError(401, "PGRST301", "JWT could not be decoded or its signature is invalid");
    claims = b.check.claims;
  } else {
    std::string key = req.has_header("apikey") ? req.get_header_value("apikey") : req.get_param_value("apikey");
    claims = ctx.signer.verify(key).claims;
  }
  auto caller = callerFromClaims(claims);
  if (!caller)
    throw RestError(401, "PGRST301", "JWT role is not allowed or the token has no subject");
  return *caller;
}

// Only the public schema is served: a profile header naming anything else is a 406, and an absent
// header passes.
void checkProfile(const httplib::Request &req, const char *header) {
  if (req.has_header(header) && req.get_header_value(header) != "public")
    throw RestError(406, "PGRST106", "The schema must be one of the following: public");
}

// The parsed query string of one request. offset starts at 0, and limit stays empty until limit=,
// a Range header or the row cap sets it.
struct Query {
  std::vector<SelectItem> select;
  std::vector<Condition> filters;
  std::vector<OrderTerm> order;
  std::optional<long long> limit;
  long long offset = 0;
  std::optional<std::vector<std::string>> columns; // ?columns= of an insert
};

// ?columns="a","b" (or a,b): the columns an insert takes from each object.
std::vector<std::string> parseColumns(const Table &t, const std::string &text) {
  // Each comma-separated name is trimmed of spaces and tabs and loses one pair of surrounding
  // double quotes. An empty name fails, an unknown one fails through unknownColumn, and a repeat
  // is kept once at its first position, so a,"b",a gives [a, b].
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto comma = text.find(',', start);
    std::string name = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    auto b = name.find_first_not_of(" \t");
    auto e = name.find_last_not_of(" \t");
    name = b == std::string::npos ? "" : name.substr(b, e - b + 1);
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
      name = name.substr(1, name.size() - 2);
    if (name.empty())
      throw RestError(400, "PGRST100", "\"failed to parse columns parameter (" + text + ")\"");
    if (!t.find(name))
      throw unknownColumn(t, name);
    if (std::find(out.begin(), out.end(), name) == out.end())
      out.push_back(name);
    if (comma == std::string::npos)
      break;
    start = comma + 1;
  }
  return out;
}

// The Range header of a read, "FROM-" or "FROM-TO" in rows, combined with
// limit and offset the way PostgREST intersects them. Other forms (such as
// byte ranges) are not a row range and are ignored.
void applyRangeHeader(const httplib::Request &req, Query &q) {
  if (!req.has_header("Range"))
    return;
  std::string v = req.get_header_value("Range");
  auto dash = v.find('-');
  auto digits = [](const std::string &s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // An empty start such as "-5" is rejected here, while an empty end such as "5-" passes and means
  // the range is open at the top.
  if (dash == std::string::npos || dash == 0 || !digits(v.substr(0, dash)) || !digits(v.substr(dash + 1)))
    return;
  auto from = parseCount(v.substr(0, dash));
  std::optional<long long> to;
  if (dash + 1 < v.size())
    to = parseCount(v.substr(dash + 1));
  // Digits too long for a long long fail parseCount, and the header is then ignored like any other
  // unusable form.
  if (!from || (dash + 1 < v.size() && !to))
    return;
  if (to && *to < *from)
    throw RestError(416, "PGRST103", "Requested range not satisfiable",
                    "The lower boundary must be lower than or equal to the upper boundary in the Range header.");
  // Bounds may be as large as a long long holds: the sums saturate
  // instead of wrapping around into a negative (empty) range.
  auto saturatingAdd = [](long long a, long long b) {
    long long r;
    return __builtin_add_overflow(a, b, &r) ? std::numeric_limits<long long>::max() : r;
  };
  // Worked case: offset=5, limit=10 and Range: 0-9 give lower max(5, 0) = 5, byLimit 5 + 9 = 14,
  // upper min(9, 14) = 9, so the query ends with offset 5 and limit 9 - 5 + 1 = 5, rows 5 through
  // 9.
  long long lower = std::max(q.offset, *from);
  std::optional<long long> upper = to;
  if (q.limit) {
    // limit=0 makes byLimit offset - 1, which lies below lower, so the final limit comes out 0;
    // any other limit allows rows up to offset + limit - 1.
    long long byLimit = *q.limit == 0 ? q.offset - 1 : saturatingAdd(q.offset, *q.limit - 1);
    upper = upper ? std::min(*upper, byLimit) : byLimit;
  }
  q.offset = lower;
  if (upper)
    q.limit = *upper < lower ? 0 : saturatingAdd(*upper - lower, 1);
}

// Starts from select=* and walks every query parameter. select, limit, offset and columns are set
// from their values, and the terms of repeated order= keys are appended. apikey and on_conflict
// are skipped. or, and and their not. forms each become one grouped condition. Any other key must
// name a column and becomes a filter on it.
Query readQuery(const Table &t, const httplib::Request &req) {
  Query q;
  q.select = parseSelect("*");
  for (const auto &[key, value] : req.params) {
    if (key == "select") {
      q.select = parseSelect(value);
    } else if (key == "order") {
      auto terms = parseOrder(value);
      q.order.insert(q.order.end(), terms.begin(), terms.end());
    } else if (key == "limit") {
      q.limit = parseCount(value);
      if (!q.limit)
        throw RestError(400, "PGRST100", "\"failed to parse limit (" + value + ")\"");
    } else if (key == "offset") {
      auto v = parseCount(value);
      if (!v)
        throw RestError(400, "PGRST100", "\"failed to parse offset (" + value + ")\"");
      q.offset = *v;
    } else if (key == "columns") {
      q.columns = parseColumns(t, value);
    } else if (key == "apikey" || key == "on_conflict") {
      continue;
    } else if (key == "or" || key == "and" || key == "not.or" || key == "not.and") {
      bool negate = key.rfind("not.", 0) == 0;
      // not.or contains "or" while not.and does not, so this one test picks the kind for the plain
      // and the negated keys alike.
      auto kind = key.find("or") != std::string::npos ? Condition::Kind::Or : Condition::Kind::And;
      q.filters.push_back(parseLogic(kind, negate, value));
    } else {
      if (!t.find(key))
        throw unknownColumn(t, key);
      q.filters.push_back(parseColumnFilter(key, value));
    }
  }
  // Names are checked here, before any statement is built or run.
  SqlParams dummy;
  // The built SQL is discarded and dummy's parameters are never bound; readRows and handleWrite
  // rebuild the statement with their own SqlParams.
  selectSql(t, q.select, "_t");
  for (const auto &f : q.filters)
    conditionSql(t, f, "_t", dummy);
  orderSql(t, q.order, "_t");
  return q;
}

// Joins every filter with and under a single where; no filters give an empty string, so callers
// can append the result as is. Each condition adds its values to params in order.
std::string whereSql(const Table &t, const std::vector<Condition> &filters, SqlParams &params) {
  std::string w;
  for (const auto &f : filters) {
    w += w.empty() ? " where " : " and ";
    w += conditionSql(t, f, "_t", params);
  }
  return w;
}

// A missing Accept header reads as empty and so asks for a list.
bool wantsSingle(const httplib::Request &req) {
  return req.get_header_value("Accept").find("application/vnd.pgrst.object") != std::string::npos;
}

// Final projection shared by every statement: row count and JSON body.
std::string projection(bool single) {
  // Both forms return exactly one row, count and body, even when nothing matches: the single form
  // yields the first element or the text null, the list form an empty array.
  return single ? "select count(*), coalesce((json_agg(_out) -> 0)::text, 'null')"
                : "select count(*), coalesce(json_agg(_out), '[]')::text";
}

// Zero rows and several rows both fail with 406, and the actual count goes into details.
void requireOneRow(long long rows) {
  if (rows != 1)
    throw RestError(406, "PGRST116", "JSON object requested, multiple (or no) rows returned",
                    "The result contains " + std::to_string(rows) + " rows");
}

std::string contentRange(long long offset, long long rows, std::optional<long long> total) {
  std::string range = rows > 0 ? std::to_string(offset) + "-" + std::to_string(offset + rows - 1) : "*";
  return range + "/" + (total ? std::to_string(*total) : "*");
}

// The media type follows the shape asked for: the pgrst object type for one row, plain JSON for a
// list.
void sendRows(httplib::Response &res, int status, bool single, const std::string &body) {
  res.status = status;
  res.set_content(body,
                  single ? "application/vnd.pgrst.object+json; charset=utf-8" : "application/json; charset=utf-8");
}

// Reads rows of `source` (a table, or a common table expression that
// withSql defines) with the request's select list, filters, order, range and
// count; t names the columns that source has.
void readRows(Context &ctx, const Table &t, const std::string &withSql, const std::string &source, const Caller &caller,
              const httplib::Request &req, httplib::Response &res, const char *begin) {
  // Builds one statement. _src selects, filters, orders and pages the source; the projection then
  // counts and aggregates _src. With an exact count, a third column counts the filtered source
  // again, without limit or offset.
  Query q = readQuery(t, req);
  applyRangeHeader(req, q);
  // A positive maxRows caps the page: a missing limit, or a larger one, is lowered to it after the
  // Range header has been applied.
  if (ctx.config.maxRows > 0 && (!q.limit || *q.limit > ctx.config.maxRows))
    q.limit = ctx.config.maxRows;
  Prefer prefer = readPrefer(req);
  bool single = wantsSingle(req);

  SqlParams params;
  // from and where are reused by the count subquery, so that subquery refers to the same entries
  // in params as the main query.
  std::string from = " from " + source + " as _t";
  std::string where = whereSql(t, q.filters, params);
  std::string sql = "with " + (withSql.empty() ? "" : withSql + ", ") + "_src as (select " +
                    selectSql(t, q.select, "_t") + from + where;
  if (!q.order.empty())
    sql += " order by " + orderSql(t, q.order, "_t");
  if (q.limit)
    sql += " limit " + params.add(std::to_string(*q.limit)) + "::bigint";
  // An offset of 0 is left out of the statement.
  if (q.offset)
    sql += " offset " + params.add(std::to_string(q.offset)) + "::bigint";
  sql += ") " + projection(single);
  sql += prefer.countExact ? ", (select count(*)" + from + where + ")" : ", null::bigint";
  sql += " from _src as _out";

  // inTransaction opens the transaction with the begin text it is given, and assumeCaller runs
  // first inside it, on the same leased connection as the query.
  auto lease = ctx.restPool.acquire();
  auto [rows, body, total] = inTransaction(
      *lease,
      [&] {
        assumeCaller(*lease, caller);
        auto r = lease->exec(sql, params.params());
        std::optional<long long> total;
        // Column 2 is null unless an exact count was asked for.
        if (!r.isNull(0, 2))
          total = std::stoll(r.text(0, 2));
        return std::make_tuple(std::stoll(r.text(0, 0)), r.text(0, 1), total);
      },
      begin);
  if (single)
    requireOneRow(rows);
  // An offset past the end is a 416 only when the total is known and no row came back: offset 50
  // on 42 rows fails, while offset 0 on an empty table does not reach this test.
  if (total && q.offset > 0 && q.offset >= *total && rows == 0)
    throw RestError(416, "PGRST103", "Requested range not satisfiable",
                    "An offset of " + std::to_string(q.offset) + " was requested, but there are only " +
                        std::to_string(*total) + " rows.");
  res.set_header("Content-Range", contentRange(q.offset, rows, total));
  // 206 whenever the page holds fewer rows than the exact total, and 200 otherwise, including
  // every time no total was counted.
  bool partial = total && rows < *total;
  sendRows(res, partial ? 206 : 200, single, body);
}

// Begin text for reads; handleRpc also uses it for POST calls to functions that are not volatile.
const char *const kReadOnly = "begin isolation level read committed read only";

// Reads straight from the public table, with no extra common table expression.
void handleGet(Context &ctx, const Table &t, const Caller &caller, const httplib::Request &req,
               httplib::Response &res) {
  checkProfile(req, "Accept-Profile");
  readRows(ctx, t, "", "public." + quoteIdent(t.name), caller, req, res, kReadOnly);
}

// Keys of the JSON body, checked against the table's columns.
std::vector<std::string> bodyColumns(const Table &t, const nlohmann::json &body) {
  // Each object's keys are checked against the table and sorted, so key order inside an object
  // does not matter; in an array every object must have exactly the same key set. An empty array
  // yields no columns.
  std::vector<std::string> columns;
  auto collect = [&](const nlohmann::json &obj) {
    std::vector<std::string> keys;
    for (const auto &[k, v] : obj.items()) {
      if (!t.find(k))
        throw RestError(400, "PGRST204",
                        "Could not find the '" + k + "' column of '" + t.name + "' in the schema cache");
      keys.push_back(k);
    }
    std::sort(keys.begin(), keys.end());
    return keys;
  };
  if (body.is_object())
    return collect(body);
  bool first = true;
  for (const auto &row : body) {
    if (!row.is_object())
      throw RestError(400, "PGRST102", "Empty or invalid json");
    auto keys = collect(row);
    if (first)
      columns = keys;
    else if (keys != columns)
      throw RestError(400, "PGRST102", "All object keys must match");
    first = false;
  }
  return columns;
}

// Builds one common table expression _w that inserts, updates or deletes and returns the changed
// rows, then projects them through the request's select list, so the count and the body come from
// the written rows.
void handleWrite(Context &ctx, const Table &t, const Caller &caller, const httplib::Request &req,
                 httplib::Response &res, const std::string &method) {
  checkProfile(req, "Content-Profile");
  Query q = readQuery(t, req);
  Prefer prefer = readPrefer(req);
  bool single = wantsSingle(req);
  SqlParams params;
  std::string target = "public." + quoteIdent(t.name);
  std::string sql;

  if (method == "POST" || method == "PATCH") {
    auto parsed = readJsonBody(req.body);
    if (auto *fault = std::get_if<JsonFault>(&parsed))
      throw RestError(400, "PGRST102",
                      fault->kind == JsonFault::Kind::Invalid ? "Empty or invalid json" : fault->message);
    auto &body = std::get<nlohmann::json>(parsed);
    // POST takes one object or an array; PATCH takes exactly one object.
    bool shapeOk = method == "POST" ? (body.is_object() || body.is_array()) : body.is_object();
    if (!shapeOk)
      throw RestError(400, "PGRST102", "Empty or invalid json");
    // With ?columns= the objects may differ in their keys: the listed
    // columns are taken from each one, and a missing key is a null.
    auto columns = method == "POST" && q.columns ? *q.columns : bodyColumns(t, body);
    // bodyColumns, which would reject non-objects, is skipped when columns= is given, so each
    // element is checked here instead.
    if (method == "POST" && q.columns) {
      for (const auto &row : body.is_array() ? body : nlohmann::json::array({body}))
        if (!row.is_object())
          throw RestError(400, "PGRST102", "Empty or invalid json");
    }
    std::string list;
    for (const auto &c : columns)
      list += (list.empty() ? "" : ", ") + quoteIdent(c);
    if (method == "POST") {
      // A lone object is wrapped in an array so that a single insert path serves both shapes.
      nlohmann::json rows = body.is_array() ? body : nlohmann::json::array({body});
      // An empty array inserts nothing but still runs a statement, which gives a zero count and an
      // empty body.
      if (rows.empty()) {
        sql = "with _w as (select * from " + target + " where false)";
      } else if (columns.empty()) {
        // Objects without any keys insert a row of column defaults.
        sql = "with _w as (insert into " + target + " as _t default values returning _t.*)";
      } else {
        // The whole array goes in as one JSON parameter; json_populate_recordset turns it into
        // records of the table's type, and only the listed columns are copied, so the other
        // columns take their defaults.
        std::string p = params.add(rows.dump());
        sql = "with _w as (insert into " + target + " as _t (" + list + ") select " + list +
              " from json_populate_recordset(null::" + target + ", " + p + "::json) returning _t.*)";
      }
    } else if (columns.empty()) {
      // Nothing to change: an empty object updates no row.
      sql = "with _w as (select * from " + target + " where false)";
    } else {
      // The body is bound once and read back as the single record _p; each listed column is set
      // from _p in the rows that the filters select.
      std::string p = params.add(body.dump());
      std::string set;
      for (const auto &c : columns)
        set += (set.empty() ? "" : ", ") + quoteIdent(c) + " = _p." + quoteIdent(c);
      std::string where = whereSql(t, q.filters, params);
      sql = "with _w as (update " + target + " as _t set " + set + " from json_populate_record(null::" + target + ", " +
            p + "::json) as _p" + where + " returning _t.*)";
    }
  } else { // DELETE: the row rules refuse it; the statement is still the caller's to try.
    std::string where = whereSql(t, q.filters, params);
    sql = "with _w as (delete from " + target + " as _t" + where + " returning _t.*)";
  }
  // The same projection as reads, applied to _w, so the body holds the selected columns of the
  // changed rows.
  sql += " " + projection(single) + " from (select " + selectSql(t, q.select, "_t") + " from _w as _t) as _out";

  auto lease = ctx.restPool.acquire();
  auto [rows, out] = inTransaction(*lease, [&] {
    assumeCaller(*lease, caller);
    auto r = lease->exec(sql, params.params());
    long long n = std::stoll(r.text(0, 0));
    // A single-object request that does not hit exactly one row changes nothing.
    if (single)
      requireOneRow(n);
    return std::make_pair(n, r.text(0, 1));
  });

  // Any return= value other than representation sends no body.
  bool representation = prefer.returning == "representation";
  if (method == "POST") {
    res.set_header("Content-Range", "*/*");
    if (representation)
      sendRows(res, 201, single, out);
    else
      res.status = 201;
  } else {
    res.set_header("Content-Range", contentRange(0, rows, std::nullopt));
    if (representation)
      sendRows(res, 200, single, out);
    else
      res.status = 204;
  }
}

// A function of the public schema that can be called without arguments and
// returns a set of rows: the columns of those rows, and whether it only reads.
struct RpcFunction {
  Table columns;
  bool readOnly = false;
};

RestError functionNotFound(const std::string &name) {
  return RestError(404, "PGRST202",
                   "Could not find the function public." + name + " without parameters in the schema cache",
                   "Searched for the function public." + name +
                       " without parameters or with a single unnamed json/jsonb parameter, but no matches were found "
                       "in the schema cache.");
}

RestError notImplemented(const std::string &what) {
  return RestError(400, "PGRST127", "Feature not implemented", what);
}

// Looked up on every call, so a function created or dropped while the server
// runs is seen at once. Its result columns are its OUT/TABLE parameters, or
// the attributes of the row type it returns.
RpcFunction findFunction(Context &ctx, const std::string &name) {
  // Picks a plain function of public whose every argument has a default, fewest arguments first.
  // It returns the volatility, whether the function returns a set, and its result columns as a
  // JSON array of [name, type] pairs.
  auto lease = ctx.restPool.acquire();
  auto r = lease->exec(R"(
        select p.provolatile, p.proretset,
               coalesce(
                 (select json_agg(json_build_array(u.n, format_type(u.t, null)) order by u.i)
                  from unnest(p.proallargtypes, p.proargmodes, p.proargnames) with ordinality as u(t, m, n, i)
                  where u.m in ('o', 't', 'b')),
                 (select json_agg(json_build_array(a.attname, format_type(a.atttypid, a.atttypmod)) order by a.attnum)
                  from pg_type ty join pg_attribute a on a.attrelid = ty.typrelid
                  where ty.oid = p.prorettype and ty.typrelid <> 0 and a.attnum > 0 and not a.attisdropped)
               )::text
        from pg_proc p join pg_namespace n on n.oid = p.pronamespace
        where n.nspname = 'public' and p.proname = $1 and p.prokind = 'f' and p.pronargs = p.pronargdefaults
        order by p.pronargs
        limit 1)",
                       {name});
  if (r.rows() == 0)
    throw functionNotFound(name);
  // A function that returns no set, or whose result columns the query could not find, for example
  // because it returns a scalar type, is refused.
  if (r.text(0, 1) != "t" || r.isNull(0, 2))
    throw notImplemented("This server calls only functions that return a set of rows, not public." + name);
  RpcFunction f;
  // Any volatility other than volatile (v) counts as read-only.
  f.readOnly = r.text(0, 0) != "v";
  f.columns.name = name;
  // Each pair becomes a column of the Table that readRows checks select, filters and order
  // against.
  for (const auto &column : nlohmann::json::parse(r.text(0, 2)))
    f.columns.columns.push_back({column[0].get<std::string>(), column[1].get<std::string>()});
  return f;
}

// Query names that shape a function's result rather than pass it arguments.
bool isResultParameter(const Table &columns, const std::string &key) {
  // A GET key counts as an argument unless it is a reserved name or one of the function's result
  // columns, since those become filters.
  static const std::set<std::string> reserved = {"select", "order", "limit",  "offset", "apikey",
                                                 "or",     "and",   "not.or", "not.and"};
  return reserved.count(key) > 0 || columns.find(key);
}

// POST (or GET) /rest/v1/rpc/{name} with no arguments: the function's rows,
// read like a table's with select, filters, order, range and count.
void handleRpc(Context &ctx, const std::string &name, const Caller &caller, const std::string &method,
               const httplib::Request &req, httplib::Response &res) {
  if (method != "GET" && method != "POST")
    throw RestError(405, "PGRST101", "Cannot use the " + method + " method on RPC");
  checkProfile(req, method == "GET" ? "Accept-Profile" : "Content-Profile");
  bool arguments = false;
  // A body of only whitespace means no arguments. Otherwise it must parse as JSON and be an
  // object, and an empty object {} also means no arguments.
  if (method == "POST" && req.body.find_first_not_of(" \t\r\n") != std::string::npos) {
    auto parsed = readJsonBody(req.body);
    if (auto *fault = std::get_if<JsonFault>(&parsed))
      throw RestError(400, "PGRST102",
                      fault->kind == JsonFault::Kind::Invalid ? "Empty or invalid json" : fault->message);
    const auto &body = std::get<nlohmann::json>(parsed);
    if (!body.is_object())
      throw notImplemented("This server calls functions with a JSON object of arguments only");
    arguments = !body.empty();
  }
  // The function is looked up before the GET parameters are checked, because its result columns
  // decide which keys are filters.
  RpcFunction f = findFunction(ctx, name);
  if (method == "GET") {
    for (const auto &param : req.params)
      arguments = arguments || !isResultParameter(f.columns, param.first);
  }
  if (arguments)
    throw notImplemented("This server calls only functions without arguments, with an empty object {} as the body");
  // A function that only reads runs in a read-only transaction, as a GET
  // always does.
  const bool readOnly = method == "GET" || f.readOnly;
  // The call becomes the common table expression _fn, which readRows then reads as if it were a
  // table.
  readRows(ctx, f.columns, "_fn as (select * from public." + quoteIdent(name) + "())", "_fn", caller, req, res,
           readOnly ? kReadOnly : "begin isolation level read committed");
}

} // namespace

void serveRest(Context &ctx, const std::string &table, const std::string &method, const httplib::Request &req,
               httplib::Response &res) {
  // Declared outside the try so the DbError handler can tell an anonymous caller; it stays empty
  // when restCaller itself throws.
  std::optional<Caller> caller;
  // Every failure ends as a JSON error body: a RestError as it is, SessionEnded as a 401, a
  // database error through its SQLSTATE with its message, detail and hint, and anything else as a
  // 500.
  try {
    caller = restCaller(ctx, req);
    const std::string rpcPrefix = "rpc/";
    if (table.rfind(rpcPrefix, 0) == 0) {
      handleRpc(ctx, table.substr(rpcPrefix.size()), *caller, method, req, res);
      return;
    }
    const Table *t = ctx.catalog.find(table);
    if (!t)
      throw RestError(404, "PGRST205", "Could not find the table 'public." + table + "' in the schema cache");
    if (method == "GET")
      handleGet(ctx, *t, *caller, req, res);
    else
      handleWrite(ctx, *t, *caller, req, res, method);
  } catch (const RestError &e) {
    sendRestError(res, e);
  } catch (const SessionEnded &e) {
    sendRestError(res, RestError(401, "PGRST303", e.what()));
  } catch (const DbError &e) {
    bool anonymous = !caller || caller->role == "anon";
    sendRestError(res, RestError(statusForSqlState(e.sqlstate, anonymous), e.sqlstate, e.message, e.detail, e.hint));
  } catch (const std::exception &e) {
    sendRestError(res, RestError(500, "PGRST000", e.what()));
  }
}

void registerRest(httplib::Server &svr, Context &ctx) {
  // Table names may hold letters, digits, underscores and hyphens, while a function name after
  // rpc/ has no hyphen. The first capture is what serveRest receives as the table.
  const char *pattern = R"(/rest/v1/([A-Za-z0-9_\-]+|rpc/[A-Za-z0-9_]+))";
  svr.Get(pattern, [&ctx](const httplib::Request &req, httplib::Response &res) {
    serveRest(ctx, req.matches[1], "GET", req, res);
  });
  svr.Post(pattern, [&ctx](const httplib::Request &req, httplib::Response &res) {
    serveRest(ctx, req.matches[1], "POST", req, res);
  });
  svr.Patch(pattern, [&ctx](const httplib::Request &req, httplib::Response &res) {
    serveRest(ctx, req.matches[1], "PATCH", req, res);
  });
  svr.Delete(pattern, [&ctx](const httplib::Request &req, httplib::Response &res) {
    serveRest(ctx, req.matches[1], "DELETE", req, res);
  });
}

} // namespace devserver
