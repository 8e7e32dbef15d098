-- The business tables: catalogs, customers, responsible persons, profiles and
-- visits, with the indexes their lists are read by. Every statement is safe
-- to run again.

-- A hosted project keeps extensions in the schema "extensions", which is on
-- the search path of its sessions; names from them are left unqualified, so
-- an extension a project already had in another schema serves as well.
create extension if not exists unaccent with schema extensions;
create extension if not exists postgis with schema extensions;

create or replace function public.touch_updated_at() returns trigger
language plpgsql set search_path = public, pg_temp as $$
begin
  new.updated_at := now();
  return new;
end
$$;

create table if not exists public.cliente (
  id             uuid primary key default gen_random_uuid(),
  nome_razao     text not null,
  nome_fantasia  text,
  cpf            text,
  cnpj           text,
  endereco       text,
  bairro         text,
  cep            text,
  cidade         text,
  uf             text,
  telefone       text,
  whatsapp       text,
  email          text,
  codigo_externo text,
  created_at     timestamptz not null default now(),
  updated_at     timestamptz not null default now(),
  deleted_at     timestamptz
);

create table if not exists public.classificacao (
  id         uuid primary key default gen_random_uuid(),
  descricao  text not null,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  deleted_at timestamptz
);

create table if not exists public.objetivo (
  id         uuid primary key default gen_random_uuid(),
  descricao  text not null,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  deleted_at timestamptz
);

-- The id of a responsible person is the id of their user account; the demo
-- and older data also hold people without an account.
create table if not exists public.responsavel_pelo_atendimento (
  id              uuid primary key,
  nome            text not null,
  email           text,
  cidade          text,
  role            text,
  assinatura_path text,
  created_at      timestamptz not null default now(),
  updated_at      timestamptz not null default now()
);

create table if not exists public.profiles (
  user_id    uuid primary key,
  nome       text,
  email      text,
  cidade     text,
  assinatura text,
  role       text,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

-- Positions are points on the globe, longitude first. The table API returns
-- them as the hexadecimal extended well-known binary text of the point, and
-- takes well-known text (POINT(lon lat)) or that same hexadecimal text.
create table if not exists public.atendimento_externo (
  id                             uuid primary key default gen_random_uuid(),
  user_id                        uuid,
  cliente_id                     uuid not null references public.cliente (id),
  responsavel_id                 uuid not null references public.responsavel_pelo_atendimento (id),
  data_visita                    timestamptz not null,
  data_relatorio                 timestamptz,
  datahorafinalizandoatendimento timestamptz,
  objetivo_id                    uuid references public.objetivo (id),
  objetivo_outros                text,
  classificacao_id               uuid references public.classificacao (id),
  relatorio                      text,
  participantes                  text,
  localizacao                    geography(Point, 4326),
  geofinalizado                  geography(Point, 4326),
  imagem_1_path                  text,
  imagem_2_path                  text,
  imagem_3_path                  text,
  imagem_4_path                  text,
  imagens_observacoes            text,
  created_at                     timestamptz not null default now(),
  updated_at                     timestamptz not null default now(),
  deleted_at                     timestamptz
);

-- A database made before positions were points keeps them as JSON: a GeoJSON
-- object, or a text in well-known text or hexadecimal well-known binary.
-- Each value becomes the same point; one that is no point becomes null.
create or replace function public.position_from_json(p jsonb) returns geography
language plpgsql immutable set search_path = public, extensions, pg_temp as $$
declare
  g geometry;
begin
  if p is null or jsonb_typeof(p) = 'null' then
    return null;
  elsif jsonb_typeof(p) = 'object' then
    g := st_geomfromgeojson(p::text);
  elsif jsonb_typeof(p) = 'string' then
    g := (p #>> '{}')::geometry;
  else
    return null;
  end if;
  if geometrytype(g) <> 'POINT' then
    return null;
  end if;
  return st_setsrid(g, 4326)::geography;
exception when others then
  return null;
end
$$;

do $$
declare
  c text;
begin
  foreach c in array array['localizacao', 'geofinalizado'] loop
    if (select data_type from information_schema.columns
        where table_schema = 'public' and table_name = 'atendimento_externo' and column_name = c) = 'jsonb' then
      execute format('alter table public.atendimento_externo alter column %I type geography(Point, 4326) '
                     'using public.position_from_json(%I)', c, c);
    end if;
  end loop;
end
$$;

do $$
declare
  t text;
begin
  foreach t in array array['cliente', 'classificacao', 'objetivo', 'responsavel_pelo_atendimento',
                           'profiles', 'atendimento_externo']
  loop
    execute format('drop trigger if exists touch_updated_at on public.%I', t);
    execute format('create trigger touch_updated_at before update on public.%I
                    for each row execute function public.touch_updated_at()', t);
  end loop;
end
$$;

-- One index per list order the program reads, each ending in the key that
-- breaks ties, so every page of a list is an index range scan that starts at
-- the last row already read. The lists of the tables with an archive column
-- read only unarchived rows, hence the partial indexes.
drop index if exists public.atendimento_externo_data_visita_idx;
create index if not exists atendimento_externo_list_idx
  on public.atendimento_externo (data_visita desc nulls last, id) where deleted_at is null;
create index if not exists cliente_list_idx on public.cliente (nome_razao, id) where deleted_at is null;
create index if not exists classificacao_list_idx on public.classificacao (descricao, id) where deleted_at is null;
create index if not exists objetivo_list_idx on public.objetivo (descricao, id) where deleted_at is null;
create index if not exists responsavel_pelo_atendimento_list_idx on public.responsavel_pelo_atendimento (nome, id);
create index if not exists profiles_list_idx on public.profiles (nome, user_id);
