// Entry of the edge runtime: the logic lives in handler.js, which runs
// unchanged under Node.js in the local back-end and its tests. The runtime
// provides SUPABASE_URL, SUPABASE_ANON_KEY and SUPABASE_SERVICE_ROLE_KEY.
import { handleRequest } from './handler.js';

Deno.serve((request: Request) =>
  handleRequest(request, {
    fetch,
    env: {
      SUPABASE_URL: Deno.env.get('SUPABASE_URL') ?? '',
      SUPABASE_ANON_KEY: Deno.env.get('SUPABASE_ANON_KEY') ?? '',
      SUPABASE_SERVICE_ROLE_KEY: Deno.env.get('SUPABASE_SERVICE_ROLE_KEY') ?? '',
    },
  }),
);
