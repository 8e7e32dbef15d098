-- Demo data for trying the program: catalogs, customers and two years of
-- visits, one archived row of each kind. The visits are spread over every
-- responsible person on file plus three without an account of their own.
-- Images: a visit names stored images only where the bucket holds the
-- files demo/imagem_01.png to demo/imagem_12.png (the local back-end stores
-- them before this runs). Deterministic apart from the dates, which end
-- today. Does nothing once there are visits.
do $$
declare
  first_names text[] := array['Ana', 'João', 'Maria', 'José', 'Francisca', 'Antônio', 'Luiza', 'Carlos', 'Juliana',
    'Paulo', 'Fernanda', 'Marcos', 'Patrícia', 'Rafael', 'Camila', 'Sebastião', 'Helena', 'Ricardo', 'Beatriz',
    'Geraldo'];
  last_names text[] := array['Silva', 'Santos', 'Oliveira', 'Souza', 'Rodrigues', 'Ferreira', 'Alves', 'Pereira',
    'Lima', 'Gomes', 'Costa', 'Ribeiro', 'Martins', 'Carvalho', 'Almeida', 'Nogueira', 'Teixeira', 'Moreira',
    'Barbosa', 'Cardoso'];
  farms text[] := array['Boa Esperança', 'Santa Luzia', 'São Sebastião', 'Três Irmãos', 'Bela Vista', 'Água Limpa',
    'Monte Alegre', 'Santa Rita', 'Recanto Verde', 'Capão Bonito', 'Sete Lagoas', 'Pôr do Sol'];
  kinds text[] := array['Fazenda', 'Agropecuária', 'Granja', 'Sítio', 'Laticínios', 'Haras'];
  streets text[] := array['Rua das Palmeiras', 'Avenida Brasil', 'Rodovia BR-050, km', 'Estrada Municipal',
    'Rua Sete de Setembro', 'Avenida Getúlio Vargas', 'Rua Tiradentes', 'Rodovia MG-427, km'];
  bairros text[] := array['Centro', 'Zona Rural', 'Distrito Industrial', 'Jardim América', 'Vila Nova',
    'Santa Mônica'];
  city_names text[] := array['Uberaba', 'Uberlândia', 'Ribeirão Preto', 'Goiânia', 'Rio Verde', 'Londrina',
    'Chapecó', 'Campo Grande', 'Rondonópolis', 'Passo Fundo'];
  city_ufs text[] := array['MG', 'MG', 'SP', 'GO', 'GO', 'PR', 'SC', 'MS', 'MT', 'RS'];
  city_ceps text[] := array['380', '384', '140', '740', '759', '860', '898', '790', '787', '990'];
  city_lats float8[] := array[-19.7472, -18.9186, -21.1775, -16.6869, -17.7923, -23.3045, -27.1004, -20.4697,
    -16.4673, -28.2576];
  city_lons float8[] := array[-47.9381, -48.2772, -47.8103, -49.2648, -50.9192, -51.1696, -52.6152, -54.6201,
    -54.6372, -52.4091];
  reports text[] := array[
    'Avaliação geral do rebanho realizada. Animais em bom estado corporal, sem sinais clínicos relevantes.',
    'Revisado o calendário de vacinação. Recomendada a aplicação do reforço contra clostridioses em 30 dias.',
    'Identificados casos de mastite subclínica em quatro vacas. Orientado o teste da caneca diário e tratamento.',
    'Acompanhamento da estação de monta. Taxa de prenhez estimada em 78%, dentro da meta da propriedade.',
    'Orientações sobre manejo de pastagem e suplementação mineral no período seco.',
    'Verificado o protocolo de biosseguridade do galpão. Sugerida a troca do pedilúvio e controle de roedores.',
    'Apresentação da nova linha de produtos. Cliente interessado em orçamento para o próximo trimestre.',
    'Treinamento da equipe de ordenha sobre higiene de tetos e pré-dipping.',
    'Necropsia de dois leitões. Suspeita de colibacilose; amostras enviadas ao laboratório.',
    'Casqueamento preventivo em 12 animais e avaliação de claudicação no lote de produção.'];
  notes text[] := array['Fotos do lote avaliado.', 'Registro das instalações.',
    'Lesões observadas no exame clínico.', 'Estado da pastagem no piquete 3.', 'Bebedouros após a limpeza.'];
  objetivos uuid[];
  classificacoes uuid[];
  responsaveis uuid[];
  images text[];
  customer_ids uuid[] := '{}';
  customer_cities int[] := '{}';
  i int;
  k int;
  city int;
  company boolean;
  f text;
  l text;
  farm text;
  kind text;
  doc text;
  cnpj text;
  sum int;
  d int;
  ddd text;
  id uuid;
  c int;
  days float8;
  visit_at timestamptz;
  finished boolean;
  use_other boolean;
  image_count int;
  paths text[];
  participants text;
  report text;

begin
  if exists (select 1 from public.atendimento_externo) then
    raise notice 'seed: visits already present, nothing added';
    return;
  end if;
  perform setseed(0.25);

  insert into public.objetivo (descricao)
  select unnest(array['Visita técnica', 'Acompanhamento de rebanho', 'Vacinação', 'Venda de produtos', 'Pós-venda',
                      'Treinamento de equipe', 'Diagnóstico de problema sanitário', 'Prospecção de cliente']);
  insert into public.objetivo (descricao, deleted_at) values ('Campanha antiga (arquivada)', now() - interval '30 days');
  insert into public.classificacao (descricao)
  select unnest(array['Bovinos de corte', 'Bovinos de leite', 'Suínos', 'Aves', 'Equinos', 'Ovinos e caprinos',
                      'Animais de companhia']);
  insert into public.classificacao (descricao, deleted_at)
  values ('Classificação descontinuada', now() - interval '30 days');
  select array_agg(o.id order by o.descricao) into objetivos from public.objetivo o where o.deleted_at is null;
  select array_agg(o.id order by o.descricao) into classificacoes from public.classificacao o where o.deleted_at is null;

  insert into public.responsavel_pelo_atendimento (id, nome, email, role) values
    ('5d0f3c1e-7a2b-4c58-9e61-0a1b2c3d4e01', 'Marcos Teixeira', 'marcos.vet@varnel.local', 'veterinario'),
    ('5d0f3c1e-7a2b-4c58-9e61-0a1b2c3d4e02', 'Juliana Ribeiro', 'juliana.vet@varnel.local', 'veterinario'),
    ('5d0f3c1e-7a2b-4c58-9e61-0a1b2c3d4e03', 'Paulo Nogueira', 'paulo.vet@varnel.local', 'veterinario')
  on conflict do nothing;
  select array_agg(r.id order by r.nome, r.id) into responsaveis from public.responsavel_pelo_atendimento r;

  select coalesce(array_agg(o.name order by o.name), '{}') into images
  from storage.objects o
  where o.bucket_id = 'atendimento_imagem' and o.name like 'demo/imagem\___.png';

  for i in 0..40 loop
    city := 1 + floor(random() * 10)::int;
    company := i % 3 <> 0;
    f := first_names[1 + floor(random() * 20)::int];
    l := last_names[1 + floor(random() * 20)::int];
    farm := farms[1 + floor(random() * 12)::int];
    kind := kinds[1 + floor(random() * 6)::int];
    if company then
      -- A CNPJ with its two check digits.
      cnpj := lpad(floor(random() * 100000000)::bigint::text, 8, '0') || '0001';
      for k in 1..2 loop
        sum := 0;
        for d in 1..length(cnpj) loop
          sum := sum + substr(cnpj, d, 1)::int
                 * (case when k = 1 then array[5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2]
                         else array[6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2] end)[d];
        end loop;
        cnpj := cnpj || case when sum % 11 < 2 then 0 else 11 - sum % 11 end;
      end loop;
      doc := null;
    else
      -- A CPF with its two check digits.
      doc := lpad(floor(random() * 1000000000)::bigint::text, 9, '0');
      for k in 9..10 loop
        sum := 0;
        for d in 1..k loop
          sum := sum + substr(doc, d, 1)::int * (k + 2 - d);
        end loop;
        doc := doc || (sum * 10 % 11) % 10;
      end loop;
      cnpj := null;
    end if;
    ddd := (11 + floor(random() * 80)::int)::text;
    id := gen_random_uuid();
    insert into public.cliente (id, nome_razao, nome_fantasia, cpf, cnpj, endereco, bairro, cep, cidade, uf,
                                telefone, whatsapp, email, codigo_externo, deleted_at)
    values (id,
            case when company then kind || ' ' || farm || case when random() < 0.5 then ' Ltda' else ' EIRELI' end
                 else f || ' ' || l || ' ' || last_names[1 + floor(random() * 20)::int] end,
            case when random() < 0.85 then case when company then kind || ' ' || farm else 'Sítio ' || farm end end,
            doc, cnpj,
            streets[1 + floor(random() * 8)::int] || ', ' || (10 + floor(random() * 1900)::int),
            bairros[1 + floor(random() * 6)::int],
            city_ceps[city] || lpad(floor(random() * 100)::int::text, 2, '0') || '-'
              || lpad(floor(random() * 1000)::int::text, 3, '0'),
            city_names[city], city_ufs[city],
            '(' || ddd || ') 3' || lpad(floor(random() * 1000)::int::text, 3, '0') || '-'
              || lpad(floor(random() * 10000)::int::text, 4, '0'),
            '(' || ddd || ') 9' || lpad(floor(random() * 10000)::int::text, 4, '0') || '-'
              || lpad(floor(random() * 10000)::int::text, 4, '0'),
            lower(unaccent(f || '.' || l)) || '@exemplo.com.br',
            case when random() < 0.5 then 'ERP-' || lpad(floor(random() * 100000)::int::text, 5, '0') end,
            case when i = 40 then now() - interval '10 days' end);
    if i < 40 then
      customer_ids := customer_ids || id;
      customer_cities := customer_cities || city;
    end if;
  end loop;

  for i in 0..299 loop
    c := 1 + floor(random() * array_length(customer_ids, 1))::int;
    city := customer_cities[c];
    days := 0.1 + random() * 729.9;
    visit_at := now() - days * interval '1 day';
    finished := random() < case when days > 3 then 0.8 else 0.3 end;
    use_other := random() < 0.1;
    participants := first_names[1 + floor(random() * 20)::int] || ' ' || last_names[1 + floor(random() * 20)::int];
    if random() < 0.6 then
      participants := participants || ', ' || first_names[1 + floor(random() * 20)::int] || ' '
                      || last_names[1 + floor(random() * 20)::int];
    end if;
    report := reports[1 + floor(random() * 10)::int];
    if random() < 0.4 then
      report := report || E'\n' || reports[1 + floor(random() * 10)::int];
    end if;
    paths := array[null, null, null, null]::text[];
    if coalesce(array_length(images, 1), 0) > 0 and random() < 0.35 then
      image_count := 1 + floor(random() * 4)::int;
      for k in 1..image_count loop
        paths[k] := images[1 + (i * 4 + k) % array_length(images, 1)];
      end loop;
    end if;
    insert into public.atendimento_externo (user_id, cliente_id, responsavel_id, data_visita, data_relatorio,
      datahorafinalizandoatendimento, objetivo_id, objetivo_outros, classificacao_id, relatorio, participantes,
      localizacao, geofinalizado, imagem_1_path, imagem_2_path, imagem_3_path, imagem_4_path, imagens_observacoes,
      created_at, deleted_at)
    select case when exists (select 1 from auth.users u where u.id = r) then r end, customer_ids[c], r, visit_at,
           case when finished then visit_at + interval '2 hours' end,
           case when finished then visit_at + interval '1 hour 40 minutes' end,
           case when not use_other then objetivos[1 + floor(random() * array_length(objetivos, 1))::int] end,
           case when use_other then 'Entrega de material técnico' end,
           classificacoes[1 + floor(random() * array_length(classificacoes, 1))::int],
           report, participants,
           case when random() < 0.75 then st_setsrid(st_makepoint(
             city_lons[city] + (random() - 0.5) * 0.4, city_lats[city] + (random() - 0.5) * 0.4), 4326)::geography end,
           case when finished and random() < 0.75 then st_setsrid(st_makepoint(
             city_lons[city] + (random() - 0.5) * 0.4, city_lats[city] + (random() - 0.5) * 0.4), 4326)::geography end,
           paths[1], paths[2], paths[3], paths[4],
           case when paths[1] is not null and random() < 0.7 then notes[1 + floor(random() * 5)::int] end,
           visit_at,
           case when i = 299 then now() - interval '5 days' end
    from (select responsaveis[1 + floor(random() * array_length(responsaveis, 1))::int] as r) as pick;
  end loop;
end
$$;
