-- Who may read and write what. Signed-in users with a profile read and write
-- every business row; an account without a profile sees nothing; anonymous
-- callers have no policy at all. Only administrators set or change a role.
-- Rows are archived, never removed: no role may delete. Every statement is
-- safe to run again.

-- Who the caller is, for the rules. They read profiles and accounts past the
-- rules, so they are security definer with a fixed search path.
-- Roles compare trimmed, without accents and in lower case. The function and
-- its dictionary are named with the schema unaccent lives in, since the
-- search path is fixed here.
do $$
declare
  s text;
begin
  select n.nspname into strict s
  from pg_extension e join pg_namespace n on n.oid = e.extnamespace
  where e.extname = 'unaccent';
  execute format($f$
    create or replace function public.normalized_role(p_role text) returns text
    language sql stable set search_path = public, pg_temp as $b$
      select lower(%I.unaccent(%L::regdictionary, btrim(coalesce(p_role, ''), E' \t\r\n')))
    $b$ $f$, s, quote_ident(s) || '.unaccent');
end
$$;

create or replace function public.caller_has_profile() returns boolean
language sql stable security definer set search_path = public, pg_temp as $$
  select exists (select 1 from public.profiles where user_id = auth.uid())
$$;

create or replace function public.caller_is_administrator() returns boolean
language sql stable security definer set search_path = public, pg_temp as $$
  select exists (select 1 from public.profiles
                 where user_id = auth.uid() and public.normalized_role(role) = 'administrador')
$$;

-- An account an administrator is about to create: written by that
-- administrator before the sign-up, matched by e-mail. Where sign-up hands
-- the new account its own session at once (no e-mail confirmation), the new
-- account writes its own first profile and responsible rows, and this row
-- is what allows it, with this role and no other.
create table if not exists public.pending_account (
  email      text primary key check (email = lower(btrim(email))),
  role       text not null,
  invited_by uuid not null,
  created_at timestamptz not null default now()
);

-- The role an administrator chose for the calling account, or null. Only an
-- account made after the invitation claims it, and only while the one who
-- invited is still an administrator.
create or replace function public.caller_invited_role() returns text
language sql stable security definer set search_path = public, pg_temp as $$
  select p.role
  from public.pending_account p
  join auth.users u on lower(u.email) = p.email
  join public.profiles inviter on inviter.user_id = p.invited_by
  where u.id = auth.uid()
    and u.created_at >= p.created_at
    and public.normalized_role(inviter.role) = 'administrador'
$$;

revoke execute on function public.caller_has_profile(), public.caller_is_administrator(),
  public.caller_invited_role() from public, anon;
grant execute on function public.caller_has_profile(), public.caller_is_administrator(),
  public.caller_invited_role() to authenticated, service_role;

alter table public.pending_account enable row level security;
alter table public.pending_account force row level security;
revoke all on public.pending_account from public, anon, authenticated, service_role;
grant select, insert, update, delete on public.pending_account to authenticated, service_role;
drop policy if exists administrators_manage on public.pending_account;
create policy administrators_manage on public.pending_account for all to authenticated
  using ((select public.caller_is_administrator()))
  with check ((select public.caller_is_administrator()) and invited_by = (select auth.uid()));

do $$
declare
  t text;
begin
  foreach t in array array['cliente', 'classificacao', 'objetivo', 'responsavel_pelo_atendimento',
                           'profiles', 'atendimento_externo']
  loop
    execute format('alter table public.%I enable row level security', t);
    execute format('alter table public.%I force row level security', t);
    execute format('revoke all on public.%I from public, anon, authenticated, service_role', t);
    execute format('grant select, insert, update on public.%I to anon, authenticated, service_role', t);
    -- The caller's checks are written as (select ...), so the database runs
    -- them once per statement instead of once per row: reading a page of a
    -- 100,000-row table must not look the caller's profile up 100,000 times.
    execute format('drop policy if exists signed_in_select on public.%I', t);
    execute format('drop policy if exists signed_in_insert on public.%I', t);
    execute format('drop policy if exists signed_in_update on public.%I', t);
    if t = 'profiles' then
      -- Everyone sees their own profile; an invited account writes its own
      -- first one.
      execute 'create policy signed_in_select on public.profiles for select to authenticated
               using (user_id = (select auth.uid()) or (select public.caller_has_profile()))';
      execute 'create policy signed_in_insert on public.profiles for insert to authenticated
               with check ((select public.caller_has_profile())
                           or (user_id = (select auth.uid()) and (select public.caller_invited_role()) is not null))';
    else
      execute format('create policy signed_in_select on public.%I for select to authenticated
                      using ((select public.caller_has_profile()))', t);
      execute format('create policy signed_in_insert on public.%I for insert to authenticated
                      with check ((select public.caller_has_profile()))', t);
    end if;
    execute format('create policy signed_in_update on public.%I for update to authenticated
                    using ((select public.caller_has_profile())) with check ((select public.caller_has_profile()))', t);
  end loop;
end
$$;

-- Only administrators set or change a role. The one exception is an invited
-- account writing its own first row with the role chosen for it. Writes
-- outside a signed-in request (the service role, the SQL editor) are not
-- checked here. tg_argv[0] names the column that holds the row's user id.
create or replace function public.guard_role() returns trigger
language plpgsql security definer set search_path = public, pg_temp as $$
begin
  if coalesce(auth.jwt() ->> 'role', '') <> 'authenticated' then
    return new;
  end if;
  if tg_op = 'UPDATE' then
    if public.normalized_role(new.role) = public.normalized_role(old.role) then
      return new;
    end if;
  elsif new.role is null then
    return new;
  end if;
  if public.caller_is_administrator() then
    return new;
  end if;
  if tg_op = 'INSERT' and (to_jsonb(new) ->> tg_argv[0]) = auth.uid()::text
     and new.role = public.caller_invited_role() then
    return new;
  end if;
  raise exception using errcode = '42501',
    message = 'Apenas Administradores podem definir ou alterar o perfil (role) de um usuário.';
end
$$;

drop trigger if exists guard_role on public.profiles;
create trigger guard_role before insert or update on public.profiles
  for each row execute function public.guard_role('user_id');
drop trigger if exists guard_role on public.responsavel_pelo_atendimento;
create trigger guard_role before insert or update on public.responsavel_pelo_atendimento
  for each row execute function public.guard_role('id');

grant usage on schema public to anon, authenticated, service_role;
