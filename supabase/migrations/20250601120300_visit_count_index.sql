-- The dashboard counts the unarchived visits of each responsible person, one
-- exact count per person: this index makes each count a scan of that
-- person's entries alone instead of every visit. Safe to run again.
create index if not exists atendimento_externo_responsavel_idx
  on public.atendimento_externo (responsavel_id) where deleted_at is null;
