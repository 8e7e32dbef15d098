-- What a hosted project has before any migration of ours: the request roles,
-- the schema for extensions, the auth schema (accounts, sessions, refresh
-- tokens, auth.uid() and auth.jwt() over the request's claims) and the
-- storage schema. Only the parts the local back-end's own auth and storage
-- code reads and writes are imitated. The business schema comes afterwards
-- from supabase/migrations. Every statement is safe to run again.

-- Extensions live in their own schema, on every role's search path.
create schema if not exists extensions;
create extension if not exists pgcrypto with schema extensions;
do $$
begin
  execute format('alter database %I set search_path to "$user", public, extensions', current_database());
end
$$;
set search_path to "$user", public, extensions;

-- Request roles. The server logs in as "authenticator" and switches to one of
-- the three roles below inside each request's transaction.
do $$
begin
  if not exists (select 1 from pg_roles where rolname = 'anon') then
    create role anon nologin noinherit;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'authenticated') then
    create role authenticated nologin noinherit;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'service_role') then
    create role service_role nologin noinherit bypassrls;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'authenticator') then
    create role authenticator login noinherit;
  end if;
end
$$;

grant anon, authenticated, service_role to authenticator;
grant usage on schema extensions to anon, authenticated, service_role;

-- ---------------------------------------------------------------- auth
create schema if not exists auth;

create table if not exists auth.users (
  id                  uuid primary key default gen_random_uuid(),
  email               text not null,
  encrypted_password  text not null,
  email_confirmed_at  timestamptz,
  confirmation_sent_at timestamptz,
  last_sign_in_at     timestamptz,
  raw_app_meta_data   jsonb not null default '{"provider":"email","providers":["email"]}',
  raw_user_meta_data  jsonb not null default '{}',
  created_at          timestamptz not null default now(),
  updated_at          timestamptz not null default now(),
  -- a password hash is always a bcrypt hash, never the password itself
  constraint users_password_is_bcrypt check (encrypted_password ~ '^\$2[abxy]\$[0-9]{2}\$')
);
create unique index if not exists users_email_key on auth.users (lower(email));

create table if not exists auth.sessions (
  id         uuid primary key default gen_random_uuid(),
  user_id    uuid not null references auth.users (id) on delete cascade,
  created_at timestamptz not null default now()
);

create table if not exists auth.refresh_tokens (
  id         bigserial primary key,
  token      text not null unique,
  user_id    uuid not null references auth.users (id) on delete cascade,
  session_id uuid not null references auth.sessions (id) on delete cascade,
  parent     text,
  revoked    boolean not null default false,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index if not exists refresh_tokens_session_idx on auth.refresh_tokens (session_id);

-- Claims of the current request, as set by the server for the transaction.
create or replace function auth.jwt() returns jsonb
language sql stable as $$
  select coalesce(nullif(current_setting('request.jwt.claims', true), ''), '{}')::jsonb
$$;

create or replace function auth.uid() returns uuid
language sql stable as $$
  select nullif(auth.jwt() ->> 'sub', '')::uuid
$$;

create or replace function auth.role() returns text
language sql stable as $$
  select auth.jwt() ->> 'role'
$$;

-- Whether a signed-in user's token still has its session: signing out ends
-- it, so the token stops working everywhere, not only at the auth API.
create or replace function auth.session_is_live(p_session text, p_user text) returns boolean
language sql stable security definer set search_path = pg_catalog, pg_temp as $$
  select exists (select 1 from auth.sessions s
                 where s.id::text = p_session and s.user_id::text = p_user)
$$;

-- Creates a confirmed account with a bcrypt password hash; used by the
-- server's seeding and by tests that need extra users.
create or replace function auth.create_user(p_email text, p_password text, p_meta jsonb default '{}')
returns uuid
language sql set search_path = auth, extensions, pg_temp as $$
  insert into auth.users (email, encrypted_password, email_confirmed_at, raw_user_meta_data)
  values (lower(trim(p_email)), crypt(p_password, gen_salt('bf')), now(), coalesce(p_meta, '{}'))
  returning id
$$;

grant usage on schema auth to anon, authenticated, service_role;
grant execute on function auth.jwt(), auth.uid(), auth.role() to anon, authenticated, service_role;
revoke execute on function auth.session_is_live(text, text) from public;
grant execute on function auth.session_is_live(text, text) to authenticated;
revoke execute on function auth.create_user(text, text, jsonb) from public;

-- Timestamps of the auth service: RFC 3339 in UTC with microseconds.
create or replace function auth.ts(t timestamptz) returns text
language sql immutable as $$
  select to_char(t at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.US"Z"')
$$;

-- The user object of the auth service's replies.
create or replace function auth.user_json(p_id uuid) returns jsonb
language sql stable as $$
  select jsonb_build_object(
    'id', u.id,
    'aud', 'authenticated',
    'role', 'authenticated',
    'email', u.email,
    'email_confirmed_at', auth.ts(u.email_confirmed_at),
    'phone', '',
    'confirmation_sent_at', auth.ts(u.confirmation_sent_at),
    'confirmed_at', auth.ts(u.email_confirmed_at),
    'last_sign_in_at', auth.ts(u.last_sign_in_at),
    'app_metadata', u.raw_app_meta_data,
    'user_metadata', u.raw_user_meta_data,
    'identities', jsonb_build_array(jsonb_build_object(
        'identity_id', u.id,
        'id', u.id,
        'user_id', u.id,
        'identity_data', jsonb_build_object('email', u.email, 'email_verified', u.email_confirmed_at is not null,
                                            'phone_verified', false, 'sub', u.id),
        'provider', 'email',
        'last_sign_in_at', auth.ts(u.last_sign_in_at),
        'created_at', auth.ts(u.created_at),
        'updated_at', auth.ts(u.updated_at),
        'email', u.email)),
    'created_at', auth.ts(u.created_at),
    'updated_at', auth.ts(u.updated_at),
    'is_anonymous', false)
  from auth.users u
  where u.id = p_id
$$;

-- ---------------------------------------------------------------- storage
-- The hosted service keeps the file bytes outside the database; here they
-- are a column of the object row.
create schema if not exists storage;

create table if not exists storage.buckets (
  id         text primary key,
  name       text not null unique,
  public     boolean not null default false,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table if not exists storage.objects (
  id         uuid primary key default gen_random_uuid(),
  bucket_id  text references storage.buckets (id),
  name       text,
  owner      uuid,
  mimetype   text not null default 'application/octet-stream',
  content    bytea not null,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  unique (bucket_id, name)
);

alter table storage.objects enable row level security;
alter table storage.objects force row level security;
grant usage on schema storage to anon, authenticated, service_role;
grant select, insert, update, delete on storage.objects to anon, authenticated, service_role;
grant select on storage.buckets to anon, authenticated, service_role;
