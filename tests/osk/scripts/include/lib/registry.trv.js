return { handlers: [] };
