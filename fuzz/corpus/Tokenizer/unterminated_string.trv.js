'unterminated string
