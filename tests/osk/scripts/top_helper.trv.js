return 'helper beside the top script';
