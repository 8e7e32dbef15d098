-- The private bucket of visit images: signed-in users with a profile read
-- them; the program never writes them (the mobile client uploads them).
insert into storage.buckets (id, name, public)
values ('atendimento_imagem', 'atendimento_imagem', false)
on conflict (id) do nothing;

drop policy if exists signed_in_read_visit_images on storage.objects;
create policy signed_in_read_visit_images on storage.objects for select to authenticated
  using (bucket_id = 'atendimento_imagem' and (select public.caller_has_profile()));
