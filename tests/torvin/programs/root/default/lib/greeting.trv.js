return { text: 'main script included' };
